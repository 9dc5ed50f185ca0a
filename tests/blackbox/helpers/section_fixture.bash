# Helpers of the black-box suites: message files whose section spans pages
# or lands in place: filler sections, a second name, hand-written records,
# the signals a write holds.

# shellcheck source=../helpers/replace_fixture.bash
. "$HERE/helpers/replace_fixture.bash" || exit 2

PAGE=$(getconf PAGESIZE)
WORKLOAD=$(dirname "$VANTREL")/vantrel_workload
ERRGEN=$(dirname "$VANTREL")/vantrel_errgen

# fill_page <file> <room>: a section of filler after the file's bytes (its
# payload is skipped by every reader), leaving room bytes in the last page.
fill_page() {
    local size n
    size=$(stat -c %s "$1")
    n=$(((3 * PAGE - (size + 5) % PAGE - $2) % PAGE))
    append_hex "$1" "01$(le32 "$n")"
    head -c "$n" /dev/zero >>"$1"
}

# setup_spanning: setup_replace with a.c.err's last page full but for two
# bytes, so that its section spans pages: the case where it may be replaced.
setup_spanning() {
    setup_replace
    fill_page "$T/out/a.c.err" 2
    A_ERR=$(file_hex "$T/out/a.c.err")
}

# expect_in_place <inode before>: a.c.err gained the section and is the
# same file.
expect_in_place() {
    expect_appended "$T/out/a.c.err" "$A_ERR"
    [ "$(stat -c %i "$T/out/a.c.err")" = "$1" ] || test_failed "a.c.err was replaced by a new file"
}

# dead_pid: the number of a process that has ended.
dead_pid() {
    (exit 0) &
    local p=$!
    wait "$p"
    echo "$p"
}

# setup_in_place <yes|no>: setup_replace, its section going in place: in the
# file's last page, or with yes, over pages of a file with a second name.
setup_in_place() {
    setup_replace
    if [ "$1" = yes ]; then
        fill_page "$T/out/a.c.err" 2
        ln "$T/out/a.c.err" "$T/other.err"
    fi
    A_ERR=$(file_hex "$T/out/a.c.err")
}

# exp_known_sup <location id> <line> <column> <message>: as exp_sup, for a
# record of the file the section named first, without a subshell (a few
# hundred records stay quick).
exp_known_sup() {
    local id line column msg i
    le32v id "$1"
    le32v line "$2"
    le32v column "$3"
    le32v msg "${#4}"
    for ((i = 0; i < ${#4}; i++)); do msg+="3${4:i:1}"; done  # digits only
    EXP+="0402${id}00000000${line}${column}0005000000424c53757001000000${msg}${msg}04${id}00"
}

# le32v <variable> <n>: le32 into the variable.
le32v() {
    local n=$2
    ((n < 0)) && n=$((n + 4294967296))
    printf -v "$1" '%02x%02x%02x%02x' $((n & 255)) $(((n >> 8) & 255)) $(((n >> 16) & 255)) $(((n >> 24) & 255))
}

# not_held <mask>: the numbers of the signals the hex mask of /proc's
# SigBlk leaves out, but SIGKILL and SIGSTOP, which no mask holds.
not_held() {
    local signo out=
    for ((signo = 1; signo <= 64; signo++)); do
        ((signo == 9 || signo == 19 || (16#$1 >> (signo - 1)) & 1)) || out+=" $signo"
    done
    echo "${out# }"
}
