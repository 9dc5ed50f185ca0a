# File names are bytes: whatever the locale makes of a name, it reaches the
# digest, the diff command and the log exactly as it is; a name in the
# product's Japanese encoding is cached and replayed; a name never becomes
# part of the change commands it is mapped by; only regular files are
# digested; and the diff command's numbers never wrap.

# hex_tool: a diff tool "rec" that appends the bytes of each of its
# arguments in hex, one a line, and a line "--" to $T/args, then lets GNU diff
# compare its first two.
hex_tool() {
    tool rec "for a in \"\$@\"; do printf '%s' \"\$a\" | od -An -tx1 -v | tr -d ' \\n'; echo; done >>$T/args; echo -- >>$T/args; exec diff \"\$1\" \"\$2\""
}

# expect_args <argument>...: $T/args holds one run with these arguments.
expect_args() {
    local expected="" a
    for a in "$@"; do expected+="$(hexs "$a")"$'\n'; done
    expect_file "$T/args" "$expected--"$'\n'
}

# The a.c of the diffs suite (2d1 against its baselined version) and its
# helpers: setup_diffs, setup_named, exp_mapped, exp_unmapped,
# run_after_good_run.
# shellcheck source=../helpers/diff_fixture.bash
. "$HERE/helpers/diff_fixture.bash" || exit 2

# make_locale <name> <charmap>: the locale made by localedef under
# $SUITE_ROOT/locales, the LOCPATH of run_in_locale; false, with the reason
# in LOCALE_MISSING, where it cannot be made here.
make_locale() {
    local dir="$SUITE_ROOT/locales"
    LOCALE_MISSING="localedef cannot make $1 from $2 here (package locales)"
    mkdir -p "$dir"
    # A charmap that is no superset of ASCII (Shift_JIS) makes localedef
    # warn and end with 1: the locale itself tells.
    [ -d "$dir/$1" ] || localedef --no-warnings=ascii -f "$2" -i "${1%%.*}" "$dir/$1" >/dev/null 2>&1
    [ "$(LOCPATH=$dir LC_ALL=$1 locale charmap 2>/dev/null)" = "$2" ]
}

# run_in_locale <locale> <args...>: run_vantrel with LANG and LC_ALL set to
# a locale of make_locale's.
run_in_locale() {
    local locale=$1
    shift
    env LOCPATH="$SUITE_ROOT/locales" LANG="$locale" LC_ALL="$locale" "$VANTREL" ZXC "$@" >"$T/stdout" 2>"$T/stderr"
    rc=$?
}

# The bytes of the names of the Japanese rows, each in Shift_JIS and EUC-JP.
declare -A JA_NAME=(
    [SHIFT_JIS:project]=$'\x83\x76\x83\x8d\x83\x57\x83\x46\x83\x4e\x83\x67' # プロジェクト
    [SHIFT_JIS:sum]=$'\x8c\x76\x8e\x5a' # 計算
    [SHIFT_JIS:source]=$'\x83\x5c\x81\x5b\x83\x58' # ソース, a byte 5c in it
    [SHIFT_JIS:tag]=$'\x83\x5e\x83\x4f' # タグ
    [EUC-JP:project]=$'\xa5\xd7\xa5\xed\xa5\xb8\xa5\xa7\xa5\xaf\xa5\xc8'
    [EUC-JP:sum]=$'\xb7\xd7\xbb\xbb'
    [EUC-JP:source]=$'\xa5\xbd\xa1\xbc\xa5\xb9'
    [EUC-JP:tag]=$'\xa5\xbf\xa5\xb0'
)

# japanese_names_cached <locale> <charmap>: a source root and files named in
# the charmap on disk (<root>/src/計算.c and <root>/ソース/計算.h), named by
# the message file in EUC-JP, the family's working encoding, and registered
# in the baseline as UTF-8 text. Both runs append the same section; the
# second diffs nothing.
japanese_names_cached() {
    local locale=$1 charmap=$2 name
    local root=${JA_NAME[$charmap:project]} sum=${JA_NAME[$charmap:sum]} source=${JA_NAME[$charmap:source]}
    local eucRoot=${JA_NAME[EUC-JP:project]} eucSum=${JA_NAME[EUC-JP:sum]} eucSource=${JA_NAME[EUC-JP:source]}
    local c="src/$sum.c" h="$source/$sum.h"
    mkdir -p "$T/cur/$root/src" "$T/base/$root/src" "$T/cur/$root/$source" "$T/base/$root/$source"
    lines a 5 >"$T/base/$root/$c"
    { echo a1; lines a 5 | tail -n 3; } >"$T/cur/$root/$c"
    lines h 3 >"$T/base/$root/$h"
    { echo new; lines h 3; } >"$T/cur/$root/$h"
    SUP="$T/baseline.sup"
    { reg 1 ソース '$ROOTPATH/src/計算.c'; sup 1 0 1 1 11; sup 1 0 2 1 12; sup 1 0 4 1 14
      reg 2 タグ '$ROOTPATH/ソース/計算.h'; sup 2 0 2 1 22; } | make_sup "$SUP"
    local eucC="$T/cur/$eucRoot/src/$eucSum.c" eucH="$T/cur/$eucRoot/$eucSource/$eucSum.h"
    local err="$T/out/$sum.c.err"
    err_new "$err"
    err_diag "$err" "$eucC" 1 1 1
    err_diag "$err" "$eucH" 1 1 1
    exp_section
    exp_sup "$eucC" 1 1 11
    exp_sup "$eucC" 3 1 14
    exp_sup "$eucH" 3 1 22
    tool counted "echo \"\$2\" >>$T/diffs; exec diff \"\$@\""
    for name in diffed replayed; do
        A_ERR=$(file_hex "$err")
        run_in_locale "$locale" -sop "$T/cur/$root" -sf "$SUP" -sdt "$T/tools/counted $T/base/$root/%BB %BF" \
            -po "baseline::log=$T/$name.log" "$T/cur/$root/$c"
        expect_rc 0
        expect_appended "$err" "$A_ERR"
        expect_file "$T/diffs" "$T/cur/$root/$c"$'\n'"$T/cur/$root/$h"$'\n'
        expect_log_has "$T/$name.log" "Ident :  \$ROOTPATH/src/$sum.c $source"
        expect_log_has "$T/$name.log" "Ident :  \$ROOTPATH/$h ${JA_NAME[$charmap:tag]}"
    done
    # The names as text, in the file's UTF-8.
    expect_contains "$T/out/patch.xml" "<FILE name=\"$T/cur/プロジェクト/src/計算.c\">"
    expect_contains "$T/out/patch.xml" "<FILE name=\"$T/cur/プロジェクト/ソース/計算.h\">"
}

# read_back <locale> <charmap> <name> <bytes> <read back> <key> <looked for>
# [<earlier>]: under the product of <locale>, a diagnostic names
# $T/cur/src/<name> (EUC-JP, as message files hold names), whose bytes on
# disk are <bytes>; they read back as the name <read back>. The baseline
# registers the diagnostic's name under <key>, with the ident TAG; its diff
# looks for the ident of the name read back, whose key the log shows as
# <looked for>, and its suppression records name the name read back. With
# <earlier>, a diagnostic of that name (of the same bytes), registered with
# the ident EARLIER and read before, has the key looked for: the diff is
# told its ident.
read_back() {
    local locale=$1 charmap=$2 name=$3 bytes=$4 back=$5 key=$6 looked=$7 earlier=${8:-}
    if ! make_locale "$locale" "$charmap"; then
        skip "$LOCALE_MISSING"
        return
    fi
    local main="$T/cur/src/m.c" err="$T/out/m.c.err" ident="" found="Warning : Ident not found "
    lines m 2 >"$main"
    lines a 3 >"$T/cur/src/$bytes"
    SUP="$T/baseline.sup"
    { reg 1 TAG "$key"; sup 1 0 2 1 12
      [ -z "$earlier" ] || { reg 2 EARLIER "\$ROOTPATH/src/$earlier"; sup 2 0 2 1 22; }; } | make_sup "$SUP"
    err_new "$err"
    exp_section
    if [ -n "$earlier" ]; then
        lines e 3 >"$T/cur/src/$earlier"
        err_diag "$err" "$T/cur/src/$earlier" 1 1 1
        exp_sup "$T/cur/src/$earlier" 1 1 22
        ident=EARLIER found="INFO : Ident found  EARLIER"
    fi
    err_diag "$err" "$T/cur/src/$name" 1 1 1
    exp_sup "$T/cur/src/$back" 1 1 12
    A_ERR=$(file_hex "$err")
    tool rec "printf '%s' \"\$1\" | od -An -tx1 -v | tr -d ' \\n' >>$T/args; echo \" [\$2]\" >>$T/args; echo 1d0"
    run_in_locale "$locale" -sop "$T/cur" -sf "$SUP" -sdt "$T/tools/rec %BF %BT" -po "baseline::log=$T/log.txt" "$main"
    expect_rc 0
    expect_appended "$err" "$A_ERR"
    expect_contains "$T/args" "$(hexs "$T/cur/src/$bytes") [$ident]"
    expect_log_has "$T/log.txt" "Ident :  \$ROOTPATH/src/$bytes TAG"
    expect_log_pair "$T/log.txt" "INFO : Looking for ident for  \$ROOTPATH/src/$looked" "$found"
}

SUITE_names() {
    TEST "a name that is no UTF-8 reaches the diff command, the digest and the log as its bytes"
    local cafe=$'caf\xe9.c'
    setup_named "$cafe"
    hex_tool
    run_vantrel -sop "$T/cur" -sf "$SUP" -sdt "$T/tools/rec $T/base/%BB %BF" -po "baseline::log=%Bf_log.txt" "$A"
    expect_rc 0
    expect_args "$T/base/src/$cafe" "$A"
    exp_mapped
    expect_appended "$T/out/$cafe.err" "$A_ERR"
    expect_log_has "$T/out/${cafe}_log.txt" "%BF $A"
    expect_log_has "$T/out/${cafe}_log.txt" "diff $T/tools/rec $T/base/\"src/$cafe\" \"$A\""

    TEST "a root path that is no UTF-8 is made absolute and cleaned over its bytes"
    local root=$'r\xe9'
    mkdir -p "$T/$root/src"
    lines a 3 >"$T/base/src/a.c"
    lines a 3 | tail -n 2 >"$T/$root/src/a.c"
    A="$T/$root/src/a.c"
    SUP="$T/baseline.sup"
    { reg 1 T '$ROOTPATH/src/a.c'; sup 1 0 3 1 3; sup 1 0 1 1 1; } | make_sup "$SUP"
    err_new "$T/out/a.c.err"
    err_diag "$T/out/a.c.err" "$A" 1 1 1
    A_ERR=$(file_hex "$T/out/a.c.err")
    cd "$T" || test_failed "cannot enter $T"
    run_vantrel -sop "./$root//src/.." -sf "$SUP" -sdt "$(gnu_diff)" -po baseline::log=- "$A"
    expect_rc 0
    expect_log_has "$T/stdout" "corrected rootpath file :  $T/$root"
    expect_log_has "$T/stdout" "%BB src/a.c"
    exp_section
    exp_sup "$A" 2 1 3
    expect_appended "$T/out/a.c.err" "$A_ERR"

    TEST "an EUC-JP name and ident under an EUC-JP product reach the diff command in EUC-JP"
    export LANG=ja_JP.eucJP
    local euc=$'\xa4\xa2.c'  # "あ.c"
    # The baseline holds text, in UTF-8.
    setup_named "$euc" '$ROOTPATH/src/あ.c' "タグ"
    hex_tool
    run_vantrel -sop "$T/cur" -sf "$SUP" -sdt "$T/tools/rec $T/base/%BB %BF %BT" -po baseline::log=- "$A"
    expect_rc 0
    expect_args "$T/base/src/$euc" "$A" $'\xa5\xbf\xa5\xb0'
    # In the log's encoding, as the names beside it.
    expect_log_has "$T/stdout" "INFO : Looking for ident for  \$ROOTPATH/src/$euc"
    exp_mapped
    expect_appended "$T/out/$euc.err" "$A_ERR"

    local locale charmap
    for locale in ja_JP.SJIS:SHIFT_JIS ja_JP.eucJP:EUC-JP; do
        charmap=${locale#*:}
        locale=${locale%:*}
        TEST "names in $charmap under $locale: diffed once, then replayed from patch.xml; the log in $charmap"
        if ! make_locale "$locale" "$charmap"; then
            skip "$LOCALE_MISSING"
            continue
        fi
        japanese_names_cached "$locale" "$charmap"
    done

    # Names that the product's encoding does not convert both ways alike:
    # their bytes read back as another name, which the suppression records
    # carry and the diff's ident is looked for under. (丂 is of JIS X 0212,
    # which Shift_JIS lacks; a lone byte 0xA4 is no EUC-JP.)
    local plane2=$'x\x8f\xb0\xa1.c' lone=$'x\xa4.c'
    TEST "a JIS X 0212 name under ja_JP.SJIS reads back with a ?"
    read_back ja_JP.SJIS SHIFT_JIS "$plane2" $'x\xf4\x9f.c' 'x?.c' '$ROOTPATH/src/x丂.c' 'x?.c'
    TEST "a name of bytes that are no EUC-JP under ja_JP.SJIS reads back as half-width kana"
    read_back ja_JP.SJIS SHIFT_JIS "$lone" "$lone" $'x\x8e\xa4.c' $'$ROOTPATH/src/x\xa4.c' "$lone"
    TEST "a name of bytes that are no EUC-JP under ja_JP.UTF-8 reads back with a ?"
    read_back ja_JP.UTF-8 UTF-8 "$lone" $'x\xef\xbf\xbd.c' 'x?.c' $'$ROOTPATH/src/x\xef\xbf\xbd.c' 'x?.c'
    TEST "a JIS X 0212 name under ja_JP.SJIS: its diff is told the ident of the name it reads back as"
    read_back ja_JP.SJIS SHIFT_JIS "$plane2" $'x\xf4\x9f.c' 'x?.c' '$ROOTPATH/src/x丂.c' 'x?.c' 'x?.c'

    TEST "a name holding a NUL is looked up whole and never digested or diffed as the part before it"
    setup_named a.c
    hex_tool
    # The diagnostic's file is a.c, a NUL and "x": a counted name, by hand.
    local whole
    whole="$(le32 $((${#A} + 2)))$(hexs "$A")0078"
    err_new "$T/out/a.c.err"
    append_hex "$T/out/a.c.err" "0100000000""02""$(le32 0)$(le32 0)$whole$whole$(le32 1)$(le32 1)00$(le32 1)$(le32 0)$(le32 0)$(le32 0)"
    A_ERR=$(file_hex "$T/out/a.c.err")
    run_vantrel -sop "$T/cur" -sf "$SUP" -sdt "$T/tools/rec $T/base/%BB %BF" -po "baseline::log=$T/log.txt" "$A"
    expect_rc 0
    [ -e "$T/args" ] && test_failed "the diff command ran: $(cat "$T/args")"
    # (The log holds the NUL: grep is told it is text.)
    grep -aA1 "ERROR : tandor failed to start" "$T/log.txt" | grep -aqF "Reason : Invalid argument" ||
        test_failed "no failed start with its reason in the log"
    exp_section
    expect_appended "$T/out/a.c.err" "$A_ERR"

    TEST "a name holding a line end and a change command is no part of its mapping"
    # A header that the diagnostics of main.c name.
    local odd=$'h\n1,99d0.h' main="$T/cur/src/main.c"
    lines h 3 >"$T/base/src/$odd"
    { echo new; lines h 3; } >"$T/cur/src/$odd"
    lines m 2 >"$main"
    A="$T/cur/src/$odd"
    SUP="$T/baseline.sup"
    { reg 1 T "\$ROOTPATH/src/$odd"; sup 1 0 1 1 1; sup 1 0 2 1 2; sup 1 0 3 1 3; } | make_sup "$SUP"
    err_new "$T/fresh.err"
    err_diag "$T/fresh.err" "$A" 1 1 1
    exp_section
    exp_sup "$A" 2 1 1
    exp_sup "$A" 3 1 2
    exp_sup "$A" 4 1 3
    tool counted "echo x >>$T/calls; exec diff \"\$@\""
    local run
    for run in diffed replayed; do
        cp "$T/fresh.err" "$T/out/main.c.err"
        run_vantrel -sop "$T/cur" -sf "$SUP" -sdt "$T/tools/counted $T/base/%BB %BF" "$main"
        expect_rc 0
        expect_appended "$T/out/main.c.err" "$(file_hex "$T/fresh.err")"
    done
    # The second run took the mapping from patch.xml.
    [ "$(wc -l <"$T/calls")" = 1 ] || test_failed "the file was diffed again"

    TEST "a FIFO and a device named by diagnostics: not digested, diffed on every run, nothing replays"
    mkfifo "$T/cur/src/fifo"
    local fifo="$T/cur/src/fifo" main="$T/cur/src/main.c"
    lines m 2 >"$main"
    SUP="$T/baseline.sup"
    { reg 1 T '$ROOTPATH/src/fifo'; sup 1 0 1 1 1; reg 2 Z '/dev/zero'; sup 2 0 1 1 2; } | make_sup "$SUP"
    err_new "$T/out/main.c.err"
    err_diag "$T/out/main.c.err" "$fifo" 1 1 1
    err_diag "$T/out/main.c.err" /dev/zero 2 1 1
    before=$(file_hex "$T/out/main.c.err")
    # The tool opens neither file: only vantrel's own reading could block.
    tool calls "echo \"\$1\" >>$T/calls; echo 0a1"
    exp_section
    while read -r name; do
        [ "$name" = /dev/zero ] && exp_sup /dev/zero 2 1 2 || exp_sup "$fifo" 2 1 1
    done < <(printf '%s\n' "$fifo" /dev/zero | LC_ALL=C sort)
    for run in 1 2; do
        timeout 20 "$VANTREL" ZXC -sop "$T/cur" -sf "$SUP" -sdt "$T/tools/calls %BF" "$main" >"$T/stdout" 2>"$T/stderr"
        rc=$?
        expect_rc 0
        expect_appended "$T/out/main.c.err" "$before"
        before=$(file_hex "$T/out/main.c.err")
    done
    [ "$(grep -cxF -- "$fifo" "$T/calls")" = 2 ] || test_failed "the FIFO was not diffed on both runs"
    [ "$(grep -cxF /dev/zero "$T/calls")" = 2 ] || test_failed "/dev/zero was not diffed on both runs"

    local command
    for command in 99999999999a1 0a2147483647; do
        TEST "a change command beyond the 32-bit range fails the diff: $command"
        setup_diffs
        tool out "echo 2d1; echo '$command'"
        run_after_good_run "$T/tools/out"
        expect_log_has "$T/stdout" "ERROR : tandor output out of range $command"
        exp_unmapped
        expect_appended "$T/out/a.c.err" "$A_ERR"
        expect_not_contains "$T/out/patch.xml" "$A"
    done

    TEST "a cached change command beyond the 32-bit range is not replayed: the file is diffed again"
    setup_diffs
    tool counted "echo x >>$T/calls; exec diff \"\$@\""
    run_vantrel -sop "$T/cur" -sf "$SUP" -sdt "$T/tools/counted $T/base/%BB %BF" "$A"
    sed -i 's#<PATCH>2d1</PATCH>#<PATCH>0a2147483647</PATCH>#' "$T/out/patch.xml"
    expect_contains "$T/out/patch.xml" "<PATCH>0a2147483647</PATCH>"
    A_ERR=$(file_hex "$T/out/a.c.err")
    run_vantrel -sop "$T/cur" -sf "$SUP" -sdt "$T/tools/counted $T/base/%BB %BF" -po baseline::log=- "$A"
    expect_rc 0
    expect_log_has "$T/stdout" "Warning : cached tandor output out of range 0a2147483647"
    [ "$(wc -l <"$T/calls")" = 2 ] || test_failed "the file was not diffed again"
    exp_mapped
    expect_appended "$T/out/a.c.err" "$A_ERR"
    expect_contains "$T/out/patch.xml" "<PATCH>2d1</PATCH>"

    for command in "   " '""'; do
        TEST "a diff command with no word fails to start: [$command]"
        setup_diffs
        run_after_good_run "$command"
        expect_log_pair "$T/stdout" "ERROR : tandor failed to start" "Reason : No such file or directory"
        exp_unmapped
        expect_appended "$T/out/a.c.err" "$A_ERR"
        expect_not_contains "$T/out/patch.xml" "$A"
    done

    TEST "an empty diff command runs nothing and logs no start error"
    setup_diffs
    run_after_good_run ""
    expect_not_contains "$T/stdout" "ERROR : tandor failed to start"
    exp_unmapped
    expect_appended "$T/out/a.c.err" "$A_ERR"
    expect_not_contains "$T/out/patch.xml" "$A"
}
