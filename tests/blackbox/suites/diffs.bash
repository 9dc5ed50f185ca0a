# The diff command: its placeholders, its arguments, and every way it can
# fail. A failed diff leaves the file without a mapping (suppressions keep
# their baselined lines) and removes its entry from patch.xml.

# shellcheck source=../helpers/diff_fixture.bash
. "$HERE/helpers/diff_fixture.bash" || exit 2

SUITE_diffs() {
    TEST "GNU diff through %BB and %BF"
    setup_diffs
    run_vantrel -sop "$T/cur" -sf "$SUP" -sdt "$(gnu_diff)" "$A"
    expect_rc 0
    exp_mapped
    expect_appended "$T/out/a.c.err" "$A_ERR"

    TEST "every placeholder reaches the command as one argument"
    setup_diffs
    tool rec "for a in \"\$@\"; do printf '[%s]\\n' \"\$a\"; done >$T/args"
    run_vantrel -sop "$T/cur" -sf "$SUP" -sdt "$T/tools/rec %BF %Bf %BD %BR %Br %BB %Bb %BT x%BFy \"%BT %Bf\"" "$A"
    expect_rc 0
    expect_file "$T/args" "[$A]
[a.c]
[$T/cur/src]
[%ROOTPATH%/src/a.c]
[%ROOTPATH%/src]
[src/a.c]
[src]
[TAG_A]
[x${A}y]
[TAG_A a.c]
"
    # No output and exit code 0: no mapping, but the entry stays, so the next
    # run replays "no change" without a diff.
    exp_unmapped
    expect_appended "$T/out/a.c.err" "$A_ERR"
    expect_contains "$T/out/patch.xml" "<FILE name=\"$A\">"

    TEST "without a root path %BR and %BB are the full name; an unknown ident is an empty argument"
    setup_diffs
    sqlite3 "$SUP" "UPDATE RF_FileReg SET FR_Name = 'nothing'"
    tool rec "for a in \"\$@\"; do printf '[%s]\\n' \"\$a\"; done >$T/args"
    run_vantrel -sf "$SUP" -sdt "$T/tools/rec %BR %Br %BB %Bb %BT end" "$A"
    expect_rc 0
    expect_file "$T/args" "[$A]
[$T/cur/src]
[$A]
[$T/cur/src]
[]
[end]
"

    TEST "a diff that fails: exit code and both outputs logged, baselined lines kept, entry removed"
    setup_diffs
    tool fails "printf 'no such baseline' >&2; exit 2"
    run_after_good_run "$T/tools/fails %BF"
    expect_log_has "$T/stdout" "exitcode :  2"
    expect_log_has "$T/stdout" "stderr :  no such baseline"
    expect_log_has "$T/stdout" "ERROR : tandor failed, baselined lines kept for $A"
    exp_unmapped
    expect_appended "$T/out/a.c.err" "$A_ERR"
    expect_not_contains "$T/out/patch.xml" "$A"

    # Output that cannot be kept: a failed diff, whose file keeps its
    # baselined lines, never a mapping that lacks a command.
    unkept_output "floods change commands" "too large" "exec yes 1a1"
    unkept_output "ends 16 MiB of change commands with a line without a line end" "too large" \
        "yes 1a1 | head -c $((16 * 1024 * 1024)); printf 9c9"
    unkept_output "prints a change command of 65,537 bytes" "line too long" "printf '1a2%065534s\\n' ''"

    TEST "the most change commands a diff may print: mapped, cached and replayed, each run in 2 GB"
    if sanitized; then
        # No address-space limit there, and 100 MB of patch.xml take long.
        skip "a sanitized build has no address-space limit to show"
    else
        most_change_commands
    fi

    # <what the diff program is>|<its name in tools>|<the reason the log gives>
    local starts=(
        "that does not exist|missing|No such file or directory"
        "that may not be run|unrunnable|Permission denied"
    )
    local start what program reason
    for start in "${starts[@]}"; do
        IFS='|' read -r what program reason <<<"$start"
        TEST "a diff program $what: it fails to start, the log says why"
        setup_diffs
        printf 'echo 1d0\n' >"$T/tools/unrunnable"
        run_after_good_run "$T/tools/$program %BF"
        expect_log_pair "$T/stdout" "ERROR : tandor failed to start" "Reason : $reason"
        ! grep -q "exitcode" "$T/stdout" || test_failed "a failed start reports an exit code"
        exp_unmapped
        expect_appended "$T/out/a.c.err" "$A_ERR"
        expect_not_contains "$T/out/patch.xml" "$A"
    done

    TEST "a diff that crashes after printing part of its output"
    setup_diffs
    tool crashes "echo 1,4d0; kill -SEGV \$\$"
    run_after_good_run "$T/tools/crashes %BF"
    expect_log_has "$T/stdout" "ERROR : tandor ended by a signal"
    exp_unmapped
    expect_appended "$T/out/a.c.err" "$A_ERR"
    expect_not_contains "$T/out/patch.xml" "$A"

    TEST "a diff that reads standard input gets end of file at once"
    setup_diffs
    tool reader "cat >/dev/null; exec diff \"\$@\""
    # The run's own standard input never ends: a diff that read it would
    # hang until its waits ran out, be killed and leave a.c unmapped.
    mkfifo "$T/stdin"
    exec 3<>"$T/stdin"
    run_vantrel -sop "$T/cur" -sf "$SUP" -sdt "$T/tools/reader $T/base/%BB %BF" -po baseline::log=- "$A" <"$T/stdin"
    exec 3>&-
    expect_rc 0
    expect_not_contains "$T/stdout" "ERROR : tandor"
    exp_mapped
    expect_appended "$T/out/a.c.err" "$A_ERR"

    TEST "output other than change commands is dropped; exit code 1 with output is a success"
    setup_diffs
    tool chatty "echo 'Comparing files'; echo '  2d1  '; echo '< a2'; echo '---'; echo 'x3c3'; echo '4c4 -- >'; exit 1"
    run_vantrel -sop "$T/cur" -sf "$SUP" -sdt "$T/tools/chatty" "$A"
    expect_rc 0
    exp_mapped
    expect_appended "$T/out/a.c.err" "$A_ERR"
    expect_contains "$T/out/patch.xml" "      <PATCH>2d1</PATCH>
   </FILE>"

    # Output that holds text but no change command is no answer: never
    # cached as "unchanged", so the next run, with the right command, diffs
    # again. Each row: what the command prints, the command (@ standing for
    # the test's directory), and a line of its output that the log shows.
    local texts=(
        "a unified diff|diff -u @/base/%BB %BF|-a2"
        "a message alone, exit code 0|@/tools/says %BF|no baselined copy"
    )
    local text command shown
    for text in "${texts[@]}"; do
        IFS='|' read -r what command shown <<<"$text"
        TEST "a diff that prints $what: no change command, a failed diff, logged, not cached; the next run maps"
        setup_diffs
        tool says "echo; echo '  no baselined copy  '; exit 0"
        run_vantrel -sop "$T/cur" -sf "$SUP" -sdt "${command//@/$T}" -po baseline::log=- "$A"
        expect_rc 0
        expect_log_pair "$T/stdout" "ERROR : tandor printed no change command" "stdout :  "
        expect_log_has "$T/stdout" " $shown"
        exp_unmapped
        expect_appended "$T/out/a.c.err" "$A_ERR"
        expect_not_contains "$T/out/patch.xml" "$A"
        expect_diffed_again exp_mapped "<PATCH>2d1</PATCH>"
    done

    TEST "the default command names tandor and the database's directory"
    setup_diffs
    PATH="$T/tools:$PATH" run_vantrel -sop "$T/cur" -sf "$SUP" -po baseline::log=- "$A"
    expect_rc 0
    expect_log_has "$T/stdout" "implicit diff option used"
    expect_log_has "$T/stdout" "diff command :  tandor %BF %BR \"$T/\""
    expect_log_has "$T/stdout" "ERROR : tandor failed to start"
    exp_unmapped
    expect_appended "$T/out/a.c.err" "$A_ERR"
    tool tandor "for a in \"\$@\"; do printf '[%s]\\n' \"\$a\"; done >$T/args; echo 2d1"
    PATH="$T/tools:$PATH" run_vantrel -sop "$T/cur" -sf "$SUP" "$A"
    expect_file "$T/args" "[$A]
[%ROOTPATH%/src/a.c]
[$T/]
"

    TEST "names and idents with quotes, blanks and %B stay whole"
    local odd="$T/cur/src/my \"q\" %BF 'x'.c"
    mkdir -p "$T/base/src"
    lines o 4 >"$T/base/src/my \"q\" %BF 'x'.c"
    { lines o 2; lines o 4 | tail -n 1; } >"$odd"
    SUP="$T/baseline.sup"
    { reg 1 "id %BT \"x\" y" "\$ROOTPATH/src/my \"q\" %BF 'x'.c"; sup 1 0 4 2 40; sup 1 0 3 2 30; } | make_sup "$SUP"
    err_new "$T/out/odd.err"
    err_diag "$T/out/odd.err" "$odd" 1 1 1
    cp "$T/out/odd.err" "$T/out/my \"q\" %BF 'x'.c.err"
    before=$(file_hex "$T/out/odd.err")
    tool rec "for a in \"\$@\"; do printf '[%s]\\n' \"\$a\"; done >$T/args; exec diff \"\$1\" \"\$2\""
    run_vantrel -sop "$T/cur" -sf "$SUP" -sdt "$T/tools/rec $T/base/%BB %BF %BT" -po baseline::log=- "$odd"
    expect_rc 0
    expect_file "$T/args" "[$T/base/src/my \"q\" %BF 'x'.c]
[$odd]
[id %BT \"x\" y]
"
    expect_log_has "$T/stdout" "diff $T/tools/rec $T/base/\"src/my \"q\" %BF 'x'.c\" \"$odd\" \"id %BT \"x\" y\""
    exp_section
    exp_sup "$odd" 3 2 40
    expect_appended "$T/out/my \"q\" %BF 'x'.c.err" "$before"

    TEST "a file name ending in blanks keeps its mapping"
    local blank="$T/cur/src/e.c  "
    lines e 3 >"$T/base/src/e.c  "
    { lines e 3 | tail -n 2; } >"$blank"
    SUP="$T/baseline.sup"
    { reg 1 T '$ROOTPATH/src/e.c  '; sup 1 0 3 1 3; } | make_sup "$SUP"
    err_new "$T/out/e.c  .err"
    err_diag "$T/out/e.c  .err" "$blank" 1 1 1
    before=$(file_hex "$T/out/e.c  .err")
    run_vantrel -sop "$T/cur" -sf "$SUP" -sdt "$(gnu_diff)" "$blank"
    expect_rc 0
    exp_section
    exp_sup "$blank" 2 1 3
    expect_appended "$T/out/e.c  .err" "$before"
}
