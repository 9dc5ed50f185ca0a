# Helpers of the black-box suites: a diff that hangs and the signals sent to
# the run meanwhile: its set-up, the signals a process holds, a tool deaf to
# every signal but SIGKILL.

# setup_slow: a.c, line 2 deleted since the baseline, registered with one
# suppression on line 4; its message file. The runs below start from it.
setup_slow() {
    registered_file -lines 5 -lost 2 A a.c 4:1:14
}

# signal_in <pid> <field> <signal>: whether the signal mask <field> of the
# process's /proc status (SigIgn, ShdPnd, ...) holds the signal.
signal_in() {
    local mask
    mask=$(awk -v field="$2:" '$1 == field { print $2 }' "/proc/$1/status" 2>/dev/null)
    [ -n "$mask" ] && (((16#$mask >> ($(kill -l "$3") - 1)) & 1))
}

# not_pending <pid> <signal>: the signal sent to the process was delivered,
# or dropped.
not_pending() {
    ! signal_in "$1" ShdPnd "$2" && ! signal_in "$1" SigPnd "$2"
}

# start_while_diff_hangs [signal to start with ignored]: starts vantrel on
# a.c (setup_slow) in the background ($pid) with a diff that hangs, and waits
# until the diff runs. (A subshell that execs: bash leaves SIGINT and SIGQUIT
# as they are there.)
start_while_diff_hangs() {
    tool hangs "sleep 300 & echo \$! >$T/sleep.pid; wait"
    (
        [ $# -gt 0 ] && trap '' "$1"
        exec "$VANTREL" ZXC -sop "$T/cur" -sf "$SUP" -sdt "$T/tools/hangs" "$A"
    ) >"$T/stdout" 2>"$T/stderr" &
    pid=$!
    echo $pid >"$T/vantrel.pid"
    wait_until 10 test -s "$T/sleep.pid" || test_failed "the diff did not start"
}

# deaf_tool <name> <body>: a diff tool that ignores every signal a killer
# might send but SIGKILL, as does everything it starts: it ends only by
# SIGKILL. It leaves its own number in $T/<name>.pid.
deaf_tool() {
    tool "$1" "trap '' TERM INT HUP QUIT USR1 USR2 ALRM PIPE; echo \$\$ >$T/$1.pid; $2"
}

# run_hanging <tool>: one run of a.c (setup_slow) whose diff command is the
# tool, the log on standard output; the diff's wait runs out, it is killed
# with what it started (each gone by the time the run ends, or soon after
# for what it started, which the killed diff cannot reap), and it counts as
# failed: the suppression keeps its baselined line and a.c has no entry in
# patch.xml. A run that has not ended long after both waits (it waits for a
# diff that was never killed) is ended, and fails the test.
run_hanging() {
    timeout -s KILL 240 "$VANTREL" ZXC -sop "$T/cur" -sf "$SUP" -sdt "$T/tools/$1" -po baseline::log=- "$A" \
        >"$T/stdout" 2>"$T/stderr"
    rc=$?
    [ "$rc" != 137 ] || test_failed "the run did not end: it waits for a diff that it did not kill"
    expect_rc 0
    ended "$T/$1.pid" || test_failed "the diff outlived the run"
    wait_until 10 ended "$T/sleep.pid" || test_failed "the diff's own child outlived it"
    expect_log_has "$T/stdout" "ERROR : tandor timed out"
    exp_section
    exp_sup "$A" 4 1 14   # no mapping: the baselined line
    expect_appended "$T/out/a.c.err" "$A_ERR"
    expect_not_contains "$T/out/patch.xml" "$A"
}
