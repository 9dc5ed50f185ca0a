# A diff that prints part of its output and then hangs is killed once the
# wait for its end (30 s) runs out, with what it started, and the file counts
# as failed; so is what it started in a session of its own.

# shellcheck source=../helpers/hanging_diff.bash
. "$HERE/helpers/hanging_diff.bash" || exit 2

# Every test: a.c, line 2 deleted since the baseline, registered.
SUITE_hang_after_output_SETUP() {
    setup_slow
}

SUITE_hang_after_output() {
    TEST "a diff that prints part of its output and hangs, deaf to every signal but SIGKILL: killed with its child, a failure"
    deaf_tool part "echo 2d1; sleep 300 & echo \$! >$T/sleep.pid; wait"
    run_hanging part

    TEST "the same with its child in a session of its own: that child is killed too"
    deaf_tool part "echo 2d1; setsid sleep 300 </dev/null >/dev/null 2>&1 & echo \$! >$T/sleep.pid; wait"
    run_hanging part
}
