# The main road: baselined suppressions move with their lines, the patch
# cache spares the diff on the next run, and the cache follows the database.

# shellcheck source=../helpers/patch_xml.bash
. "$HERE/helpers/patch_xml.bash" || exit 2

# A project of three files and two sources, both naming the header:
#   a.c  two lines inserted after line 3, line 7 deleted  (3a4,5 and 7d8)
#   h.h  line 1 changed                                    (1c1)
#   b.c  unchanged
setup_project() {
    lines a 10 >"$T/base/src/a.c"
    { lines a 3; echo new1; echo new2; lines a 6 | tail -n 3; lines a 10 | tail -n 3; } >"$T/cur/src/a.c"
    lines h 5 >"$T/base/src/h.h"
    { echo H1; lines h 5 | tail -n 4; } >"$T/cur/src/h.h"
    lines b 3 >"$T/base/src/b.c"
    lines b 3 >"$T/cur/src/b.c"
    A="$T/cur/src/a.c" B="$T/cur/src/b.c" H="$T/cur/src/h.h"
    SUP="$T/baseline.sup"
    {
        reg 1 TAG_A '$ROOTPATH/src/a.c'
        reg 2 TAG_H '$ROOTPATH/src/h.h'
        reg 3 TAG_B '$ROOTPATH/src/b.c'
        sup 1 0 2 5 100   # before the first change: stays at 2
        sup 1 0 4 1 101   # after the insertion: 6
        sup 1 0 7 3 102   # deleted: dropped
        sup 1 0 10 2 103 # past the last change: 11
        sup 1 1 5 1 104   # not in force
        sup 2 0 1 1 200   # changed: dropped
        sup 2 0 3 7 201   # stays at 3
        sup 3 0 2 2 300   # unchanged file: stays at 2
    } | make_sup "$SUP"
    err_new "$T/out/a.c.err"
    err_diag "$T/out/a.c.err" "$A" 1 1 5
    err_diag "$T/out/a.c.err" "$H" 2 2 6
    err_new "$T/out/b.c.err"
    err_diag "$T/out/b.c.err" "$H" 3 3 7
    err_diag "$T/out/b.c.err" "$B" 4 4 8
    A_ERR=$(file_hex "$T/out/a.c.err")
    B_ERR=$(file_hex "$T/out/b.c.err")
    # Counts the diff processes in $T/diffs.
    counting_diff
}

exp_a() {
    exp_section
    exp_sup "$A" 2 5 100
    exp_sup "$A" 6 1 101
    exp_sup "$A" 11 2 103
    exp_sup "$H" 3 7 201
}

exp_b() {
    exp_section
    exp_sup "$B" 2 2 300
    exp_sup "$H" 3 7 201
}

expected_patch_xml() {
    patch_xml_head
    patch_xml_start "$SUP"
    patch_xml_entry "$A" 3a4,5 7d8
    patch_xml_entry "$B"
    patch_xml_entry "$H" 1c1
    patch_xml_end
}

# patch.xml is exactly the expected text, both line feeds at its end included.
expect_patch_xml() {
    local text
    text=$(expected_patch_xml; printf x)
    expect_file "$T/out/patch.xml" "${text%x}"
}

# expect_cold_run: both message files gained their first section, patch.xml
# holds every file, and each file was diffed once.
expect_cold_run() {
    exp_a
    expect_appended "$T/out/a.c.err" "$A_ERR"
    exp_b
    expect_appended "$T/out/b.c.err" "$B_ERR"
    expect_patch_xml
    [ "$(wc -l <"$T/diffs")" = 3 ] || test_failed "expected 3 diff processes, got $(wc -l <"$T/diffs")"
}

# An ordinary user, not root, and the environment such a user has by default:
# PATH, HOME and the product's BIN variable, nothing else (no TMP, no
# TMPDIR, no ZXCTEMPFILES).
USER_ID=4242

# as_user_setup: the output directory, HOME and the diff count the user's
# and the rest readable by them. False (after saying why) where the test
# cannot run as another user here.
as_user_setup() {
    if [ "$(id -u)" != 0 ]; then
        skip "needs root to run as another user"
        return 1
    fi
    chmod 755 "$ROOT" "$SUITE_ROOT" "$T"
    : >"$T/diffs"
    chown -R "$USER_ID:$USER_ID" "$T/out" "$T/home" "$T/diffs"
    if ! setpriv --reuid="$USER_ID" --regid="$USER_ID" --clear-groups test -x "$VANTREL"; then
        skip "user $USER_ID cannot reach $VANTREL"
        return 1
    fi
}

# run_as_user [NAME=value...] -- <args...>: "vantrel ZXC <args>" as the
# user, in an environment of PATH, HOME, ZXCBIN and the assignments given.
run_as_user() {
    local extra=()
    while [ "$1" != -- ]; do extra+=("$1"); shift; done
    shift
    env -i PATH="$PATH" HOME="$T/home" ZXCBIN="$T/bin" "${extra[@]}" \
        setpriv --reuid="$USER_ID" --regid="$USER_ID" --clear-groups "$VANTREL" ZXC "$@" \
        >"$T/stdout" 2>"$T/stderr"
    rc=$?
}

# Every test: the project.
SUITE_road_SETUP() {
    setup_project
}

SUITE_road() {
    TEST "cold run: suppressions moved, dropped and kept, header once per run"
    run_vantrel -sop "$T/cur" -sf "$SUP" -sdt "$COUNTDIFF" "$A" "$B"
    expect_rc 0
    expect_empty "$T/stdout"
    expect_empty "$T/stderr"
    expect_cold_run

    TEST "warm run: no diff process, patch.xml untouched, same records again"
    run_vantrel -sop "$T/cur" -sf "$SUP" -sdt "$COUNTDIFF" "$A" "$B"
    expect_rc 0
    touch -d '2000-01-01' "$T/out/patch.xml"
    before=$(stat -c '%i %Y %s' "$T/out/patch.xml")
    rm -f "$T/diffs"
    run_vantrel -sop "$T/cur" -sf "$SUP" -sdt "$COUNTDIFF" "$A" "$B"
    expect_rc 0
    expect_missing "$T/diffs"
    [ "$(stat -c '%i %Y %s' "$T/out/patch.xml")" = "$before" ] || test_failed "patch.xml was rewritten"
    exp_a
    expect_appended "$T/out/a.c.err" "$A_ERR$EXP"
    exp_b
    expect_appended "$T/out/b.c.err" "$B_ERR$EXP"

    TEST "an edited file is diffed again, the others replay"
    run_vantrel -sop "$T/cur" -sf "$SUP" -sdt "$COUNTDIFF" "$A" "$B"
    { lines b 3; echo b4; } >"$T/cur/src/b.c"
    rm -f "$T/diffs"
    run_vantrel -sop "$T/cur" -sf "$SUP" -sdt "$COUNTDIFF" "$A" "$B"
    expect_rc 0
    expect_file "$T/diffs" "$B
"
    expect_contains "$T/out/patch.xml" "<PATCH>3a4</PATCH>"

    TEST "nocache: patch.xml erased, every file diffed, nothing written back"
    run_vantrel -sop "$T/cur" -sf "$SUP" -sdt "$COUNTDIFF" "$A" "$B"
    rm -f "$T/diffs"
    run_vantrel -sop "$T/cur" -sf "$SUP" -sdt "$COUNTDIFF" -po baseline::nocache "$A" "$B"
    expect_rc 0
    expect_missing "$T/out/patch.xml"
    [ "$(wc -l <"$T/diffs")" = 3 ] || test_failed "expected 3 diff processes"
    exp_a
    expect_appended "$T/out/a.c.err" "$A_ERR$EXP"

    TEST "a changed database empties the cache: everything diffed again"
    run_vantrel -sop "$T/cur" -sf "$SUP" -sdt "$COUNTDIFF" "$A" "$B"
    sup 3 0 3 1 301 | sqlite3 "$SUP"
    rm -f "$T/diffs"
    run_vantrel -sop "$T/cur" -sf "$SUP" -sdt "$COUNTDIFF" "$A" "$B"
    expect_rc 0
    [ "$(wc -l <"$T/diffs")" = 3 ] || test_failed "expected 3 diff processes"
    expect_patch_xml
    exp_section
    exp_sup "$B" 2 2 300
    exp_sup "$B" 3 1 301
    exp_sup "$H" 3 7 201
    got=$(file_hex "$T/out/b.c.err")
    [ "${got: -${#EXP}}" = "$EXP" ] || test_failed "b.c.err's last section is not the expected one"

    TEST "an unregistered file is diffed but gains nothing; the names are the file's own"
    lines u 2 >"$T/cur/src/u.c"
    lines u 2 >"$T/base/src/u.c"
    err_new "$T/out/u.c.err"
    err_diag "$T/out/u.c.err" "$T/cur/src/u.c" 1 1 1
    U_ERR=$(file_hex "$T/out/u.c.err")
    run_vantrel -sop "$T/cur" -sf "$SUP" -sdt "$COUNTDIFF" "$T/cur/src/u.c"
    expect_rc 0
    expect_file "$T/diffs" "$T/cur/src/u.c
"
    exp_section
    expect_appended "$T/out/u.c.err" "$U_ERR"

    TEST "a name given twice is processed once; letter case of the lookup key does not matter"
    { reg 1 TAG_A '$rootpath/SRC/A.C'; } | sqlite3 "$SUP"
    sqlite3 "$SUP" "DELETE FROM RF_FileReg WHERE FR_Name = '\$ROOTPATH/src/a.c'"
    run_vantrel -sop "$T/cur" -sf "$SUP" -sdt "$(gnu_diff)" "$A" "$A"
    expect_rc 0
    exp_a
    expect_appended "$T/out/a.c.err" "$A_ERR"

    TEST "without -sop the names are looked up whole"
    { reg 4 TAG_A "$A"; sup 4 0 9 9 900; } | sqlite3 "$SUP"
    run_vantrel -sf "$SUP" -sdt "diff $T/base/src/%Bf %BF" "$A"
    expect_rc 0
    exp_section
    exp_sup "$A" 10 9 900
    expect_appended "$T/out/a.c.err" "$A_ERR"

    TEST "default database in the output directory, default output directory"
    mv "$SUP" "$T/out/baseline.sup"
    run_vantrel -sop "$T/cur" -sdt "$(gnu_diff)" "$A"
    expect_rc 0
    exp_a
    expect_appended "$T/out/a.c.err" "$A_ERR"
    export ZXCOUTPATH=""
    cp "$T/out/a.c.err" "$T/out/baseline.sup" "$T/work/"
    A_ERR=$(file_hex "$T/work/a.c.err")
    run_vantrel -sop "$T/cur" -sdt "$(gnu_diff)" "$A"
    expect_rc 0
    expect_appended "$T/work/a.c.err" "$A_ERR"
    [ -f "$T/work/patch.xml" ] || test_failed "an empty output directory is not the current one"

    TEST "a missing database touches nothing"
    run_vantrel -sop "$T/cur" -sf "$T/none.sup" -sdt "$COUNTDIFF" -po baseline::log=- "$A" "$B"
    expect_rc 0
    expect_unchanged "$T/out/a.c.err" "$A_ERR"
    expect_unchanged "$T/out/b.c.err" "$B_ERR"
    expect_missing "$T/out/patch.xml"
    expect_missing "$T/diffs"
    expect_log_has "$T/stdout" "sup file does not exist $T/none.sup"

    # Each row: a directory that is not there on the way to the files (-sf
    # in one; -op one, and with it the default baseline; -op one, or a
    # regular file, with -sf the baseline, so that the message files are
    # looked for there). Such a file is missing, as any other, and the log
    # says so: never the run's own failure.
    local row args=()
    for row in "-sf in a missing directory" "-op a missing directory" "-op a missing directory, with -sf" \
        "-op a regular file, with -sf"; do
        TEST "$row: a missing file, and nothing touched"
        case $row in
        "-sf in"*) args=(-sf "$T/none/baseline.sup") ;;
        "-op a missing directory") args=(-op "$T/none") ;;
        "-op a missing"*) args=(-op "$T/none" -sf "$SUP") ;;
        *) args=(-op "$A" -sf "$SUP") ;;
        esac
        run_vantrel "${args[@]}" -sop "$T/cur" -sdt "$COUNTDIFF" -po baseline::log=- "$A" "$B"
        expect_rc 0
        case $row in
        *"with -sf")
            local dir=${args[1]} reason="No such file or directory"
            [ "$dir" != "$A" ] || reason="Not a directory"
            expect_log_pair "$T/stdout" "Unknown failure reading error file" "$dir/a.c.err"
            expect_log_pair "$T/stdout" "$dir/a.c.err" "Reason : $reason"
            expect_log_pair "$T/stdout" "$dir/b.c.err" "Reason : $reason"
            ;;
        *) expect_log_has "$T/stdout" "sup file does not exist $T/none/baseline.sup" ;;
        esac
        expect_not_contains "$T/stdout" "Bad file descriptor"
        expect_empty "$T/stderr"
        expect_unchanged "$T/out/a.c.err" "$A_ERR"
        expect_unchanged "$T/out/b.c.err" "$B_ERR"
        expect_missing "$T/diffs"
        expect_missing "$T/out/patch.xml"
    done

    TEST "a missing SQL driver touches nothing"
    cp "$VANTREL" "$T/tools/vantrel"
    "$T/tools/vantrel" ZXC -sop "$T/cur" -sf "$SUP" -sdt "$COUNTDIFF" -po baseline::log=- "$A" >"$T/stdout" 2>"$T/stderr"
    rc=$?
    expect_rc 0
    expect_unchanged "$T/out/a.c.err" "$A_ERR"
    expect_missing "$T/diffs"
    expect_log_has "$T/stdout" "ERROR : Unable to load driver"
    expect_log_has "$T/stdout" "unable to open for read $SUP"

    TEST "a database that is not a baseline cannot be opened and touches nothing"
    rm "$SUP"
    echo "CREATE TABLE other (x);" | sqlite3 "$SUP"
    run_vantrel -sop "$T/cur" -sf "$SUP" -sdt "$COUNTDIFF" -po baseline::log=- "$A"
    expect_rc 0
    expect_log_has "$T/stdout" "unable to open for read $SUP"
    expect_unchanged "$T/out/a.c.err" "$A_ERR"
    expect_missing "$T/diffs"
    expect_missing "$T/out/patch.xml"

    TEST "an ordinary user in a default environment: mapped, appended, then replayed"
    if as_user_setup; then
        run_as_user -- -op "$T/out" -sop "$T/cur" -sf "$SUP" -sdt "$COUNTDIFF" "$A" "$B"
        expect_rc 0
        expect_empty "$T/stderr"
        expect_cold_run
        : >"$T/diffs"
        run_as_user -- -op "$T/out" -sop "$T/cur" -sf "$SUP" -sdt "$COUNTDIFF" "$A" "$B"
        expect_rc 0
        expect_empty "$T/diffs"
        exp_a
        expect_appended "$T/out/a.c.err" "$A_ERR$EXP"
    fi

    TEST "an ordinary user's TMPDIR takes the run's temporary files"
    if as_user_setup; then
        if ! command -v strace >/dev/null; then
            skip "needs strace to see where temporary files are made"
        else
            install -d -m 700 -o "$USER_ID" -g "$USER_ID" "$T/private"
            # A UTF-8 language has zxc.cfg converted into a temporary copy.
            # (A sanitizer build's leak check cannot run under strace.)
            env -i PATH="$PATH" HOME="$T/home" ZXCBIN="$T/bin" LANG=ja_JP.UTF-8 TMPDIR="$T/private" \
                ASAN_OPTIONS="$(without_leak_check)" strace -f -qq -e trace=openat -e signal=none -o "$T/trace" \
                setpriv --reuid="$USER_ID" --regid="$USER_ID" --clear-groups "$VANTREL" ZXC \
                -op "$T/out" -sop "$T/cur" -sf "$SUP" -sdt "$COUNTDIFF" "$A" >"$T/stdout" 2>"$T/stderr"
            rc=$?
            expect_rc 0
            exp_a
            expect_appended "$T/out/a.c.err" "$A_ERR"
            grep -q "openat(.*\"$T/private/ktw[0-9]\{10\}-[0-9a-f]\{16\}\.tmp\".*O_CREAT" "$T/trace" ||
                test_failed "no temporary file was made in TMPDIR"
            [ -z "$(ls -A "$T/private")" ] || test_failed "temporary files were left in TMPDIR"
        fi
    fi

    TEST "an unusable ZXCTEMPFILES ends the run, however usable the others"
    if as_user_setup; then
        run_as_user ZXCTEMPFILES="$T/none" TMPDIR="$T/home" -- -op "$T/out" -sop "$T/cur" -sf "$SUP" \
            -sdt "$COUNTDIFF" "$A"
        expect_rc 18
        expect_file "$T/stderr" "Error finding temporary directory:
	Tried directory from environment variable ZXCTEMPFILES: $T/none

"
        expect_unchanged "$T/out/a.c.err" "$A_ERR"
        expect_empty "$T/diffs"
    fi
}
