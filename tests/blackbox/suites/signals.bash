# A signal to vantrel while a diff hangs (SIGTERM, SIGINT, SIGHUP, SIGQUIT)
# ends both and leaves the message file as it was; one that was ignored
# from the start stays ignored.

# shellcheck source=../helpers/hanging_diff.bash
. "$HERE/helpers/hanging_diff.bash" || exit 2

# Every test: a.c, line 2 deleted since the baseline, registered.
SUITE_signals_SETUP() {
    setup_slow
}

SUITE_signals() {
    for sig in TERM INT HUP QUIT; do
        TEST "SIG$sig while the diff hangs: message file unchanged, no child left, exit 19"
        start_while_diff_hangs
        kill -$sig $pid
        wait $pid
        rc=$?
        expect_rc 19
        expect_file "$T/stderr" "Caught signal: (SIG$sig)
Please contact Marrowby.
"
        wait_until 10 ended "$T/sleep.pid" || test_failed "the diff's child outlived vantrel"
        expect_unchanged "$T/out/a.c.err" "$A_ERR"
        expect_missing "$T/out/patch.xml"
    done

    # nohup ignores hangups; a shell starts a background job with SIGINT
    # and SIGQUIT ignored.
    for sig in HUP INT QUIT; do
        TEST "started with SIG$sig ignored: SIG$sig leaves the run going, SIGTERM ends it"
        start_while_diff_hangs $sig
        kill -$sig $pid
        # An ignored signal is dropped as it is sent; one with a handler or
        # its default action is pending until it is delivered. Once it is
        # not pending and vantrel ignores it, nothing can come of it.
        wait_until 10 not_pending $pid $sig || test_failed "SIG$sig stays pending"
        alive "$T/vantrel.pid" || test_failed "vantrel ended on a SIG$sig it was told to ignore"
        signal_in $pid SigIgn $sig || test_failed "vantrel does not ignore SIG$sig"
        alive "$T/sleep.pid" || test_failed "the diff's child ended on SIG$sig"
        kill -TERM $pid
        wait $pid
        rc=$?
        expect_rc 19
        expect_file "$T/stderr" "Caught signal: (SIGTERM)
Please contact Marrowby.
"
        wait_until 10 ended "$T/sleep.pid" || test_failed "the diff's child outlived vantrel"
        expect_unchanged "$T/out/a.c.err" "$A_ERR"
    done
}
