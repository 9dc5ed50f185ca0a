# A diff that prints nothing and never ends is killed once both waits (for
# its first output, then for its end) have run out, and the file counts as
# failed.

# shellcheck source=../helpers/hanging_diff.bash
. "$HERE/helpers/hanging_diff.bash" || exit 2

# Every test: a.c, line 2 deleted since the baseline, registered.
SUITE_hang_silent_SETUP() {
    setup_slow
}

SUITE_hang_silent() {
    TEST "a diff that hangs silently, deaf to every signal but SIGKILL: killed after both waits with its child, a failure"
    deaf_tool silent "sleep 300 & echo \$! >$T/sleep.pid; wait"
    run_hanging silent
}
