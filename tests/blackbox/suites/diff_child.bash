# The diff child: a wait for it that fails, or that the run cannot make
# because it started with SIGCHLD ignored, is a failed diff, never one that
# ended well; and everything the diff started, in whatever process group or
# session, ends with it, also when a signal ends the run, while a child
# the process had before it became vantrel is never signalled nor waited
# for. Tests that need strace, perl or root are counted as skipped where
# those are missing.

# shellcheck source=../helpers/diff_fixture.bash
. "$HERE/helpers/diff_fixture.bash" || exit 2
# shellcheck source=../helpers/hanging_diff.bash
. "$HERE/helpers/hanging_diff.bash" || exit 2

# with_sigchld_ignored <command>...: the command started with SIGCHLD
# ignored, as a parent that set it so and then ran vantrel leaves it.
with_sigchld_ignored() {
    perl -e '$SIG{CHLD} = "IGNORE"; exec @ARGV or die "exec: $!"' "$@"
}

# diff_after_good_run <tool body> <wrapper>...: after stale_after_good_run,
# a diff tool of that body runs under the wrapper, the log on standard
# output.
diff_after_good_run() {
    setup_diffs
    stale_after_good_run
    diff_after_good_run_again "$@"
}

# diff_after_good_run_again <tool body> <wrapper>...: diff_after_good_run
# on a test already past stale_after_good_run.
diff_after_good_run_again() {
    tool diff_tool "$1"
    shift
    "$@" "$VANTREL" ZXC -sop "$T/cur" -sf "$SUP" -sdt "$T/tools/diff_tool %BF" -po baseline::log=- "$A" \
        >"$T/stdout" 2>"$T/stderr"
    rc=$?
}

# leaving_tool <name> <how>: a diff tool that starts a process that runs on
# (its number in $T/left.pid) in the way given (setsid: a session of its
# own; group: the tool's own group), then diffs a.c and ends.
leaving_tool() {
    local start="sleep 300"
    [ "$2" = setsid ] && start="setsid sleep 300"
    tool "$1" "$start </dev/null >/dev/null 2>&1 & echo \$! >$T/left.pid; exec diff $T/base/src/a.c \"\$1\""
}

# setup_long_diff: setup_slow's a.c, whose diff from its baselined copy is
# longer than a pipe holds: 2000 lines added at the top, then 2 after
# baselined line 3. Its suppression on baselined line 4 is on line 2006 now.
setup_long_diff() {
    setup_slow
    {
        lines "an added line long enough to fill a pipe in two thousand lines, number " 2000
        lines a 3
        echo added1
        echo added2
        lines a 5 | tail -n 2
    } >"$A"
}

# The section of setup_long_diff's a.c, mapped or not.
exp_long_mapped() {
    exp_section
    exp_sup "$A" 2006 1 14
}
exp_long_unmapped() {
    exp_section
    exp_sup "$A" 4 1 14
}

# run_with_failing_read <errno>: vantrel diffs a.c (setup_long_diff) with a
# tool that names its output pipe ("pipe:[<inode>]") in $T/pipe and waits
# for the test before it runs GNU diff (SIGPIPE ignored, so that output it
# cannot write is no signal; its complaints left out of the log). Meanwhile
# strace attaches to the run and fails its second read of that pipe: the
# output, longer than a pipe holds, takes two reads at least, so the part
# the injected read would have had, or more, is never read. The pipe is
# made by the run, so its name is known only once the diff runs: strace
# attaches then, before the diff writes a byte (every read of the pipe is
# traced), by that name (-P), which no other descriptor of the run has.
# Returns false (the test skipped) where strace cannot attach.
run_with_failing_read() {
    mkfifo "$T/go"
    tool held "trap '' PIPE; out=\$(readlink /proc/\$\$/fd/1); echo \$out >$T/pipe.new && mv $T/pipe.new $T/pipe; : <$T/go; exec diff \"\$@\" 2>/dev/null"
    ASAN_OPTIONS=$(without_leak_check) "$VANTREL" ZXC -sop "$T/cur" -sf "$SUP" -sdt "$T/tools/held $T/base/%BB %BF" \
        -po baseline::log=- "$A" >"$T/stdout" 2>"$T/stderr" &
    local pid=$! tracer attached=0
    wait_until 60 test -s "$T/pipe" || test_failed "the diff did not start"
    : >"$T/strace.err"
    strace -o "$T/trace" -f -p "$pid" -P "$(cat "$T/pipe")" -e trace=read -e "inject=read:error=$1:when=2" \
        2>"$T/strace.err" &
    tracer=$!
    # strace says so once it has seized every thread and asked each to stop:
    # none runs again before it traces its calls.
    wait_until 60 attached_or_gone "$pid" "$tracer" || test_failed "strace neither attached nor ended"
    grep -q "Process $pid attached" "$T/strace.err" && attached=1
    : >"$T/go"
    wait "$pid"
    rc=$?
    wait "$tracer"
    [ "$attached" = 1 ]
}

# attached_or_gone <pid> <tracer pid>: strace said it attached to the run,
# or it has ended.
attached_or_gone() {
    grep -q "Process $1 attached" "$T/strace.err" || ! kill -0 "$2" 2>/dev/null
}

# with_job <user> <command>...: the command, run by a process that first
# put "sleep 300" in the background (its number in $T/job.pid), as user
# uid (self: the running user), as "sleep 300 & exec vantrel ..." in a
# shell does: the job is vantrel's child from its start.
with_job() {
    local as=()
    [ "$1" = self ] || as=(setpriv --reuid="$1" --regid="$1" --clear-groups)
    shift
    "${as[@]}" sleep 300 </dev/null >/dev/null 2>&1 &
    echo $! >"$T/job.pid"
    exec "$@"
}

SUITE_diff_child() {
    local row what wrapper line1 line2

    # A diff that finds no baselined copy: nothing on standard output, exit
    # code 2. One that never ends on its own is still running at the first
    # wait and the first poll, whenever the machine gets to them. No path
    # names these calls (wait4 names a process, pipe2 makes pipes, poll
    # waits on the pipes and the pidfd the run made), so strace's -P cannot
    # pick them: a count is the run's, whose only such calls are the diff's
    # (in a sanitizer build too, but for pipe2, below).
    local fails="printf 'no baselined copy' >&2; exit 2" hangs="exec sleep 300"
    # <how the wait fails>|<wrapper>|<log line>|<log line>
    local rows=(
        "vantrel started with SIGCHLD ignored|sigchld|exitcode :  2|ERROR : tandor failed, baselined lines kept for \$A"
        "the first wait4 fails with ECHILD|wait4:error=ECHILD:when=1|ERROR : tandor wait failed|Reason : No child processes"
        "the first wait4 fails with EAGAIN|wait4:error=EAGAIN:when=1|ERROR : tandor wait failed|Reason : Resource temporarily unavailable"
        "every wait4 fails with EAGAIN|wait4:error=EAGAIN:when=1+|ERROR : tandor wait failed|Reason : Resource temporarily unavailable"
        "every poll fails with EAGAIN|poll:error=EAGAIN:when=1+|ERROR : tandor wait failed|Reason : Resource temporarily unavailable"
    )
    for row in "${rows[@]}"; do
        IFS='|' read -r what wrapper line1 line2 <<<"$row"
        TEST "$what: a failed diff, logged with its reason; baselined lines kept, entry removed"
        if [ "$wrapper" = sigchld ]; then
            if ! command -v perl >/dev/null; then
                skip "needs perl to start vantrel with SIGCHLD ignored"
                continue
            fi
            diff_after_good_run "$fails" with_sigchld_ignored
        else
            if ! can_strace; then
                skip "strace cannot trace here"
                continue
            fi
            diff_after_good_run "$hangs" traced -e trace="${wrapper%%:*}" -e inject="$wrapper" --
        fi
        expect_rc 0
        expect_log_has "$T/stdout" "$line1"
        expect_log_has "$T/stdout" "${line2//\$A/$A}"
        expect_not_contains "$T/stdout" "tandor timed out"
        exp_unmapped
        expect_appended "$T/out/a.c.err" "$A_ERR"
        expect_not_contains "$T/out/patch.xml" "$A"
    done

    # Memory is the run's own wherever it runs out: a diff that the system
    # cannot start, or wait for, for want of it ends the run (exit 19), told;
    # the message file stays as it was and patch.xml as the good run left it.
    # <how it runs out>|<wrapper>|<log line>|<log line>
    rows=(
        "every poll fails with ENOMEM|poll:error=ENOMEM:when=1+|ERROR : tandor wait failed|Reason : Cannot allocate memory"
        "the diff's first pipe cannot be made for want of memory|pipe2:error=ENOMEM:when=1|ERROR : tandor failed to start|Reason : Cannot allocate memory"
    )
    for row in "${rows[@]}"; do
        IFS='|' read -r what wrapper line1 line2 <<<"$row"
        TEST "$what: the run's own failure, exit 19, told; nothing written"
        if ! can_strace; then
            skip "strace cannot trace here"
            continue
        fi
        # A sanitizer's runtime makes pipes of its own (to test memory it
        # may read) from the start, with the same call: the run's first
        # pipe2 is not the diff's, and no path tells them apart.
        if [ "${wrapper%%:*}" = pipe2 ] && sanitized; then
            skip "a sanitizer's runtime makes pipes before the diff's, which strace cannot tell apart"
            continue
        fi
        setup_diffs
        stale_after_good_run
        cp "$T/out/patch.xml" "$T/patch.before"
        diff_after_good_run_again "$hangs" traced -e trace="${wrapper%%:*}" -e inject="$wrapper" --
        expect_rc 19
        expect_log_has "$T/stdout" "$line1"
        expect_log_has "$T/stdout" "$line2"
        expect_contains "$T/stderr" "A system allocation exception"
        expect_unchanged "$T/out/a.c.err" "$A_ERR"
        cmp -s "$T/out/patch.xml" "$T/patch.before" || test_failed "patch.xml changed"
    done

    TEST "a read of the diff's output fails with EIO: a failed diff, logged, not cached; the next run maps"
    if ! can_strace; then
        skip "strace cannot trace here"
    else
        setup_long_diff
        if ! run_with_failing_read EIO; then
            skip "strace cannot attach to a running process here: $(head -1 "$T/strace.err")"
        else
            expect_rc 0
            expect_log_pair "$T/stdout" "ERROR : tandor read failed" "Reason : Input/output error"
            exp_long_unmapped
            expect_appended "$T/out/a.c.err" "$A_ERR"
            expect_not_contains "$T/out/patch.xml" "$A"
            expect_diffed_again exp_long_mapped "<PATCH>0a1,2000</PATCH>
      <PATCH>3a2004,2005</PATCH>"
        fi
    fi

    # What a diff that ended well left running is ended before the run ends:
    # it is gone, not only killed, when vantrel exits.
    for how in setsid group; do
        TEST "a diff that leaves a process running ($how): it is gone when the run ends; the mapping holds"
        setup_diffs
        leaving_tool leaves "$how"
        run_vantrel -sop "$T/cur" -sf "$SUP" -sdt "$T/tools/leaves %BF" "$A"
        expect_rc 0
        [ -s "$T/left.pid" ] || test_failed "the diff started nothing"
        ended "$T/left.pid" || test_failed "what the diff left running outlived the run"
        exp_mapped
        expect_appended "$T/out/a.c.err" "$A_ERR"
    done

    TEST "SIGTERM while the diff hangs, its child in a session of its own: both end, exit 19"
    setup_slow
    tool hangs "setsid sleep 300 </dev/null >/dev/null 2>&1 & echo \$! >$T/sleep.pid; wait"
    "$VANTREL" ZXC -sop "$T/cur" -sf "$SUP" -sdt "$T/tools/hangs" "$A" >"$T/stdout" 2>"$T/stderr" &
    pid=$!
    wait_until 10 test -s "$T/sleep.pid" || test_failed "the diff did not start"
    kill -TERM $pid
    wait $pid
    rc=$?
    expect_rc 19
    ended "$T/sleep.pid" || test_failed "the diff's child in its own session outlived vantrel"
    expect_unchanged "$T/out/a.c.err" "$A_ERR"
    # <what>|<the job's user>|<vantrel's user>|<how the run ends>
    local job runner ends
    rows=(
        "a background job of the shell that started vantrel|self|self|by itself"
        "a background job of another user's, the run root's|4242|self|by itself"
        "a background job of another user's, the run a third user's|4242|65534|by itself"
        "a background job of the shell that started vantrel|self|self|on SIGTERM while the diff hangs"
    )
    for row in "${rows[@]}"; do
        IFS='|' read -r what job runner ends <<<"$row"
        TEST "$what, the run ending $ends: the job is left alone, what the diff started is not"
        if [ "$job$runner" != selfself ] && [ "$(id -u)" != 0 ]; then
            skip "needs root to start processes of other users"
            continue
        fi
        setup_diffs
        local as=()
        if [ "$runner" != self ]; then
            as_nobody
            chown -R "$runner:$runner" "$T"
            as=(setpriv --reuid="$runner" --regid="$runner" --clear-groups)
        fi
        local left=$T/left.pid
        if [ "$ends" = "by itself" ]; then
            leaving_tool leaves setsid
        else
            tool leaves "setsid sleep 300 </dev/null >/dev/null 2>&1 & echo \$! >$T/left.pid; wait"
        fi
        (with_job "$job" "${as[@]}" "$VANTREL" ZXC -sop "$T/cur" -sf "$SUP" -sdt "$T/tools/leaves %BF" "$A") \
            >"$T/stdout" 2>"$T/stderr" &
        pid=$!
        echo $pid >"$T/vantrel.pid"
        if [ "$ends" != "by itself" ]; then
            wait_until 10 test -s "$left" || test_failed "the diff did not start"
            kill -TERM $pid
        fi
        # A run that waits for the job would end with it, after 300 s.
        if ! wait_until 120 ended "$T/vantrel.pid"; then
            kill -KILL $pid "$(cat "$T/job.pid")"
            test_failed "the run waits for a process it did not start"
        fi
        wait $pid
        rc=$?
        local job_lived=yes
        alive "$T/job.pid" || job_lived=no
        kill -KILL "$(cat "$T/job.pid")" 2>/dev/null
        [ $job_lived = yes ] || test_failed "the run ended a process it did not start"
        [ -s "$left" ] || test_failed "the diff started nothing"
        wait_until 10 ended "$left" || test_failed "what the diff started outlived the run"
        if [ "$ends" = "by itself" ]; then
            expect_rc 0
            exp_mapped
            expect_appended "$T/out/a.c.err" "$A_ERR"
        else
            expect_rc 19
            expect_unchanged "$T/out/a.c.err" "$A_ERR"
        fi
    done
}
