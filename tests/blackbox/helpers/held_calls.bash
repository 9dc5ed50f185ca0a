# Helpers of the black-box suites: a large section, a logged run, and a run
# held by strace at a system call until the test lets it go on.

# shellcheck source=../helpers/section_fixture.bash
. "$HERE/helpers/section_fixture.bash" || exit 2

# many_suppressions <n>: a.c of setup_replace registered with n
# suppressions in place of its one, so that its section (EXP) spans several
# pages.
many_suppressions() {
    local i
    {
        reg 1 T '$ROOTPATH/src/a.c'
        for ((i = 1; i <= $1; i++)); do sup 1 0 2 "$i" 77; done
    } | make_sup "$SUP.new"
    mv "$SUP.new" "$SUP"
    exp_section
    for ((i = 1; i <= $1; i++)); do exp_sup "$T/cur/src/a.c" 2 "$i" 77; done
}

# run_logged <command prefix>...: run_a through the prefix with a log in
# $T/log.txt.
run_logged() {
    "$@" "$VANTREL" ZXC -sop "$T/cur" -sf "$SUP" -sdt "$(gnu_diff)" -po "baseline::log=$T/log.txt" \
        "$T/cur/src/a.c" >"$T/stdout" 2>"$T/stderr"
    rc=$?
}

# expect_not_appended <reason> [<message file>]: the run ended as for a file
# it cannot write, the message file (a.c.err) as it was, and the log says
# which file and why.
expect_not_appended() {
    local file=${2:-$T/out/a.c.err}
    expect_rc 18
    expect_unchanged "$file" "$A_ERR"
    expect_log_has "$T/log.txt" "Error : section not appended to $file"
    log_of "$T/log.txt" >"$T/log.masked"
    grep -qF "@ Reason : $1" "$T/log.masked" || test_failed "the log gives no reason '$1':
$(tail -3 "$T/log.masked")"
}

# The number of a system call on this machine; "" where it is not known.
syscall_number() {
    case "$(uname -m):$1" in
    x86_64:fsync) echo 74 ;;
    x86_64:copy_file_range) echo 326 ;;
    x86_64:linkat) echo 265 ;;
    x86_64:renameat2) echo 316 ;;
    esac
}

# can_hold_at <call>: strace runs here and the call's number is known.
can_hold_at() {
    can_strace && [ -n "$(syscall_number "$1")" ]
}

# Each held call waits this long in the tracer before it goes on. The test
# stops the tracer as soon as it sees the run there (hold_run), so the hold
# then lasts until release_run however long the test takes to act: the wait
# only has to outlast that look and the stop.
HOLD_US=5000000

# run_held_at [-P <path>] <call>[:<n>]...: run_logged in the background
# (its pid in $spid), the first (or the first n) of each of these system
# calls held: of those on the path given (strace's -P: the path of a file or
# of a descriptor, the directory of a call "...at"), or of the whole run;
# returns once the run is held in one of them (hold_run), or has ended.
run_held_at() {
    local call name names=() injects=() paths=()
    if [ "$1" = -P ]; then
        paths=(-P "$2")
        shift 2
    fi
    HELD_CALLS=()
    for call in "$@"; do
        name=${call%%:*}
        names+=("$name")
        HELD_CALLS+=("$name")
        [ "$name" = "$call" ] && call=$name:1
        injects+=(-e "inject=$name:delay_enter=$HOLD_US:when=1..${call#*:}")
    done
    traced "${paths[@]}" -e "trace=$(IFS=,; echo "${names[*]}")" "${injects[@]}" -- \
        sh -c 'echo $$ >"$0"; exec "$@"' "$T/pid" \
        "$VANTREL" ZXC -sop "$T/cur" -sf "$SUP" -sdt "$(gnu_diff)" -po "baseline::log=$T/log.txt" \
        "$T/cur/src/a.c" >"$T/stdout" 2>"$T/stderr" &
    spid=$!
    hold_run
}

# hold_run: waits (a minute at most) until the run is in one of the held
# calls (its number in /proc), then stops the run's tracer: the run stays
# in that call until release_run. Returns at once where the run has ended.
hold_run() {
    wait_until 60 at_held_call || test_failed "the run never reached ${HELD_CALLS[*]}"
    local pid tracer
    pid=$(cat "$T/pid" 2>/dev/null)
    tracer=$([ -n "$pid" ] && awk '$1 == "TracerPid:" { print $2 }' "/proc/$pid/status" 2>/dev/null)
    kill -0 "$spid" 2>/dev/null && [ -n "$tracer" ] && [ "$tracer" != 0 ] || return 0
    kill -STOP "$tracer"
    TRACER=$tracer
    wait_until 60 is_stopped "$tracer" || test_failed "the tracer did not stop"
    at_held_call ||
        test_failed "the run left the held call before its tracer stopped (held $((HOLD_US / 1000000)) s)"
}

# release_run: lets the tracer, and so the held run, go on.
release_run() {
    [ -z "${TRACER:-}" ] || kill -CONT "$TRACER"
    TRACER=
}

# is_stopped <pid>: the process is stopped by a signal.
is_stopped() {
    [ "$(sed -E 's/.*\) //' "/proc/$1/stat" 2>/dev/null | cut -d' ' -f1)" = T ]
}

# swapped_out_holds <hex>: a temporary name of vantrel's in $T/out
# (SWAPPED_OUT) holds these bytes, and the run is held at a system call
# again (or has ended).
swapped_out_holds() {
    local name
    for name in $(cd "$T/out" && ls -A); do
        case $name in
        .vantrel-*.tmp)
            if [ "$(file_hex "$T/out/$name")" = "$1" ]; then
                SWAPPED_OUT=$name
                at_held_call
                return
            fi
            ;;
        esac
    done
    return 1
}

at_held_call() {
    local pid at call
    kill -0 "$spid" 2>/dev/null || return 0
    pid=$(cat "$T/pid" 2>/dev/null)
    at=$([ -n "$pid" ] && awk '{ print $1 }' "/proc/$pid/syscall" 2>/dev/null)
    for call in "${HELD_CALLS[@]}"; do
        [ -n "$at" ] && [ "$at" = "$(syscall_number "$call")" ] && return 0
    done
    return 1
}

# waits_for_lock_or_ended <pid> <log>: the run has ended, or its log says
# that it waits for a message file's lock.
waits_for_lock_or_ended() {
    ! kill -0 "$1" 2>/dev/null || grep -qF "Warning : waiting for the lock of" "$2" 2>/dev/null
}
