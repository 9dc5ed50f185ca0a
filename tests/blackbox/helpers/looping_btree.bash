# Helpers of the black-box suites: a baseline whose table is an ordinary
# table, but whose b-tree leads to the same pages over and over, so that
# reading it once never ends: SQLite finds nothing wrong with it and reads
# the same rows again and again (without an index, the query of each key
# reads it all too); and one whose overflow chain loops too, so that one
# value costs what the file's size allows each time it is read.

# be32_escaped <n>: printf escapes of a 32-bit big-endian number.
be32_escaped() {
    printf '\\x%02x\\x%02x\\x%02x\\x%02x' $(($1 >> 24 & 255)) $(($1 >> 16 & 255)) $(($1 >> 8 & 255)) $(($1 & 255))
}

# interior_page <file> <page> <child> <size>: page number <page> of <file>
# (pages of <size> bytes) becomes an interior page of a table whose every
# one of its cells (as many as SQLite allows: 10,921 on 64 KiB), and its
# right-most pointer, lead to page <child>. Its one cell lies at the end of
# the page; every cell pointer points to it.
interior_page() {
    local size=$4 cells=$((($4 - 8) / 6)) cell i
    cell=$(printf '\\x%02x\\x%02x' $(((size - 5) >> 8 & 255)) $(((size - 5) & 255)))
    {
        printf '\x05\x00\x00'"$(printf '\\x%02x\\x%02x' $((cells >> 8)) $((cells & 255)))$cell"'\x00'
        printf "$(be32_escaped "$3")"
        for ((i = 0; i < cells; i++)); do printf "$cell"; done
        head -c $((size - 5 - 12 - 2 * cells)) /dev/zero
        printf "$(be32_escaped "$3")"'\x01'
    } >"$T/page.bin"
    dd if="$T/page.bin" of="$1" bs="$size" seek=$(($2 - 1)) conv=notrunc status=none
}

# looping_table <sup> <table> [<page size>]: <sup>, a baseline of pages of
# 64 KiB (or the size given) whose <table> (RF_FileReg or DT_Suppression,
# with the rows the SQL on standard input puts in, all on one page, their
# overflow pages aside) is made a tree of three levels: its root leads
# 10,922 times (on 64 KiB) to one interior page, which leads as many times
# to the page of the rows, so that a reading of the table meets each row
# about 10^8 times (465,000 times on 4 KiB).
looping_table() {
    local sup=$1 table=$2 size=${3:-65536} root pages
    { echo "PRAGMA page_size = $size;"; cat; echo "VACUUM;"; } | make_sup "$sup"
    root=$(sqlite3 "$sup" "SELECT rootpage FROM sqlite_master WHERE name = '$table'")
    [ "$(sqlite3 "$sup" "SELECT count(*) FROM dbstat WHERE name = '$table' AND pagetype <> 'overflow'")" = 1 ] ||
        test_failed "the rows of $table fill more than a page"
    pages=$(($(stat -c %s "$sup") / size))
    # The rows' page goes to the end, under two new interior pages.
    dd if="$sup" of="$sup" bs="$size" skip=$((root - 1)) seek=$((pages + 1)) count=1 conv=notrunc status=none
    interior_page "$sup" "$root" $((pages + 1)) "$size"
    interior_page "$sup" $((pages + 1)) $((pages + 2)) "$size"
    # The header's count of pages.
    printf "$(be32_escaped $((pages + 2)))" | dd of="$sup" bs=1 seek=28 conv=notrunc status=none
    # Only a check that visits each page once can tell (dbstat would walk
    # the whole tree).
    sqlite3 "$sup" "PRAGMA quick_check($table)" >"$T/quick_check" 2>&1
    grep -q "2nd reference to page $((pages + 2))" "$T/quick_check" ||
        test_failed "$table did not become a tree that leads to its rows over and over: $(head -3 "$T/quick_check")"
}

# looping_overflow <sup> <table>: <sup> as looping_table makes it on pages
# of 4 KiB, where the SQL on standard input puts one value on overflow
# pages of <table>: the second page of its chain leads back to the first,
# so that the value is read round those two pages, and read again each time
# the tree leads to its row.
looping_overflow() {
    local sup=$1 table=$2 size=4096 chain file
    cat >"$T/looping.sql"
    # The same SQL lays out the same pages without the loops: there dbstat
    # can walk the chain.
    { echo "PRAGMA page_size = $size;"; cat "$T/looping.sql"; echo "VACUUM;"; } | make_sup "$T/plain.sup"
    mapfile -t chain < <(sqlite3 "$T/plain.sup" \
        "SELECT pageno FROM dbstat WHERE name = '$table' AND pagetype = 'overflow' ORDER BY path")
    [ "${#chain[@]}" -ge 3 ] || test_failed "$table has no overflow chain of three pages or more"
    looping_table "$sup" "$table" "$size" <"$T/looping.sql"
    for file in "$T/plain.sup" "$sup"; do
        printf "$(be32_escaped "${chain[0]}")" |
            dd of="$file" bs=1 seek=$(((chain[1] - 1) * size)) conv=notrunc status=none
    done
    sqlite3 "$T/plain.sup" "PRAGMA quick_check($table)" >"$T/quick_check" 2>&1
    grep -q "2nd reference to page ${chain[0]}" "$T/quick_check" ||
        test_failed "the chain of $table did not loop: $(head -3 "$T/quick_check")"
}
