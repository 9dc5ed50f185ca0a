# Message files that cannot take a section are left byte for byte as they
# were, with the reason in the log; the other source files go on.

# shellcheck source=../helpers/errfile_fixture.bash
. "$HERE/helpers/errfile_fixture.bash" || exit 2

# Every test: a.c and b.c, b.c registered and its message file good.
SUITE_errfiles_SETUP() {
    setup_errfiles
}

SUITE_errfiles() {
    TEST "a missing message file"
    run_both
    expect_missing "$T/out/a.c.err"
    expect_log_has "$T/stdout" "Opening : $T/out/a.c.err"
    expect_log_has "$T/stdout" "Unknown failure reading error file"
    expect_log_has "$T/stdout" "$T/out/a.c.err"

    TEST "a directory in place of the message file"
    mkdir "$T/out/a.c.err"
    run_both
    [ -d "$T/out/a.c.err" ] || test_failed "the directory is gone"
    expect_log_has "$T/stdout" "Unknown failure reading error file"

    # Each row: a name and the bytes of a.c.err that must stay as they are.
    local rows=(
        "unknown format id|34120000000000000100000000"
        "cut inside a record|00930000000000000100000000020000000000"
        "unknown record type|00930000000000000100000000ee"
        "six bytes|009300000000"
    )
    local row name bytes
    for row in "${rows[@]}"; do
        name=${row%%|*} bytes=${row#*|}
        TEST "a message file that does not read: $name"
        write_hex "$T/out/a.c.err" "$bytes"
        run_both
        expect_unchanged "$T/out/a.c.err" "$bytes"
        log_of "$T/stdout" >"$T/log.masked"
        grep -qE "@ (Unknown failure reading error file|Failure reading error file)$" "$T/log.masked" ||
            test_failed "no reading failure in the log"
    done

    TEST "unknown format id: the reader's message on standard error"
    write_hex "$T/out/a.c.err" "3412000000000000"
    run_both
    expect_contains "$T/stderr" "Unknown error file format: id=1234"

    TEST "a cut record: the three failure lines"
    write_hex "$T/out/a.c.err" "00930000000000000100000000020000000000"
    run_both
    expect_log_has "$T/stdout" "Failure reading error file"
    expect_contains "$T/stderr" "caught a R_ReadingException in getNextMessage()."

    local rows2=(
        "empty|"
        "short|0093"
        "generation 2|0079000000000000""$(le32 0)$(le32 10)$(le32 -1)$(le32 4)$(le32 100)$(cstr x)"
    )
    for row in "${rows2[@]}"; do
        name=${row%%|*} bytes=${row#*|}
        TEST "not of the current format, left as it is: $name"
        write_hex "$T/out/a.c.err" "$bytes"
        run_both
        expect_unchanged "$T/out/a.c.err" "$bytes"
        expect_log_has "$T/stdout" "Error: err file to be patched is not of the current format $T/out/a.c.err"
    done

    TEST "older generation-3 ids and a bare header take a section"
    for id in 00810000 00820000 00910000 00920000; do
        write_hex "$T/out/a.c.err" "${id}00000000"
        run_vantrel -sop "$T/cur" -sf "$SUP" -sdt "$(gnu_diff)" "$T/cur/src/a.c"
        expect_rc 0
        exp_section
        expect_appended "$T/out/a.c.err" "${id}00000000"
    done

    TEST "a message file whose diagnostics name no file still gains an empty section"
    write_hex "$T/out/a.c.err" "00930000000000000100000000"
    run_vantrel -sf "$SUP" -sdt "$(gnu_diff)" "$T/cur/src/a.c"
    expect_rc 0
    exp_section
    expect_appended "$T/out/a.c.err" "00930000000000000100000000"
}
