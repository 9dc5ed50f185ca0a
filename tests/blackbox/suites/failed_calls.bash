# A system call that fails is never taken for an answer: a stat that fails
# is no missing file, a digest that cannot be taken is said in the log, a
# log that cannot be written is told on standard error, and what is the
# program's own (descriptors, memory, /proc) ends the run with its reason.
# Each failure is injected with strace at the call it names (the path
# filter and the count of that call on that path); those tests are skipped
# where strace cannot trace.

# a.c and b.c, registered with a suppression each, unchanged since the
# baseline; a message file each.
setup_calls() {
    registered_file A a.c 2:1:77
    registered_file B b.c 3:1:88
}

# calls_command: sets COMMAND, vantrel on b.c, then a.c, with the log in
# $T/log.txt.
calls_command() {
    COMMAND=("$VANTREL" ZXC -sop "$T/cur" -sf "$SUP" -sdt "$(gnu_diff)" -po "baseline::log=$T/log.txt"
        "$T/cur/src/b.c" "$T/cur/src/a.c")
}

# run_calls [<strace options>...]: the run of calls_command; under strace
# with the options given.
run_calls() {
    calls_command
    if [ $# -gt 0 ]; then
        traced "$@" -- "${COMMAND[@]}" >"$T/stdout" 2>"$T/stderr"
    else
        "${COMMAND[@]}" >"$T/stdout" 2>"$T/stderr"
    fi
    rc=$?
}

# run_calls_own_exe <strace options>...: run_calls under strace that also
# knows the run's own link /proc/<pid>/exe, by which Qt looks for the
# program's path: the run keeps the process id (-D) of a shell that names
# it, and writes it to $T/pid.
run_calls_own_exe() {
    calls_command
    ASAN_OPTIONS=$(without_leak_check) sh -c 'echo $$ >"$0"; exec strace -o /dev/null -D -P "/proc/$$/exe" "$@"' \
        "$T/pid" "$@" -- "${COMMAND[@]}" >"$T/stdout" 2>"$T/stderr"
    rc=$?
    sed -i '/^strace: Requested path/d' "$T/stderr"
}

expect_a_appended() {
    exp_section
    exp_sup "$T/cur/src/a.c" 2 1 77
    expect_appended "$T/out/a.c.err" "$A_ERR"
}

expect_b_appended() {
    exp_section
    exp_sup "$T/cur/src/b.c" 3 1 88
    expect_appended "$T/out/b.c.err" "$B_ERR"
}

# expect_own_error <step> <path> <reason>: the run ended at path with exit
# 18, said on standard error, or, for want of memory, with exit 19; said in
# the log either way. a.c is as it was and patch.xml is not written.
expect_own_error() {
    if [ "$3" = "$(errno_text ENOMEM)" ]; then
        expect_rc 19
        expect_contains "$T/stderr" "A system allocation exception"
    else
        expect_rc 18
        expect_file "$T/stderr" "ERROR: $1 $2: $3
"
    fi
    expect_log_pair "$T/log.txt" "Error : $1 $2" "Reason : $3"
    expect_unchanged "$T/out/a.c.err" "$A_ERR"
    expect_missing "$T/out/patch.xml"
}

# expect_ended_at_start <exit code> <standard error>: the run ended with the
# exit code before it opened any file: standard error holds exactly the
# text (for exit 19, the allocation's message), there is no log, and no
# message file is touched.
expect_ended_at_start() {
    expect_rc "$1"
    if [ "$1" = 19 ]; then
        expect_contains "$T/stderr" "A system allocation exception"
    else
        expect_file "$T/stderr" "$2"
    fi
    expect_missing "$T/log.txt"
    expect_unchanged "$T/out/a.c.err" "$A_ERR"
    expect_unchanged "$T/out/b.c.err" "$B_ERR"
}

# expect_not_appended <reason>: the run ended at a.c.err, which takes no
# section, with exit 18 (19 for want of memory) and the reason in the log,
# never as a message file it could not read. a.c is as it was and patch.xml
# is not written.
expect_not_appended() {
    if [ "$1" = "$(errno_text ENOMEM)" ]; then
        expect_rc 19
    else
        expect_rc 18
        expect_file "$T/stderr" "Problems writing binary file.
"
    fi
    expect_log_pair "$T/log.txt" "Error : section not appended to $T/out/a.c.err" "Reason : $1"
    expect_not_contains "$T/log.txt" "ailure reading error file"
    expect_unchanged "$T/out/a.c.err" "$A_ERR"
    expect_missing "$T/out/patch.xml"
}

# expect_unstamped <file> <errno name>: the baseline's stamp could not be
# taken, for a look at file that failed: said in the log with the reason,
# every message file gains its section, and patch.xml is not written.
expect_unstamped() {
    expect_rc 0
    expect_log_pair "$T/log.txt" "Error : unable to generate hash for $1" "Reason : $(errno_text "$2")"
    expect_log_pair "$T/log.txt" "Error : unable to write patch file $T/out/patch.xml" \
        "Reason : the baseline's stamp could not be taken"
    expect_a_appended
    expect_b_appended
    expect_missing "$T/out/patch.xml"
}

# traced_test <description>: starts the test; false (the test skipped)
# where strace cannot trace.
traced_test() {
    TEST "$1"
    if ! can_strace; then
        skip "strace cannot trace here"
        return 1
    fi
}

# Every test: a.c and b.c, registered, and their message files.
SUITE_failed_calls_SETUP() {
    setup_calls
}

SUITE_failed_calls() {
    local row error outcome

    # Each row: the errno of the message file's stat just after it was read,
    # and what the run does.
    for row in "EIO|own" "ENOMEM|own" "EACCES|unreadable" "EINTR|appended"; do
        error=${row%%|*} outcome=${row#*|}
        traced_test "the stat of a message file fails with $error: $outcome, never a missing file" || continue
        run_calls -P a.c.err -e trace=newfstatat -e "inject=newfstatat:error=$error:when=1"
        expect_not_contains "$T/log.txt" "does not exist"
        expect_b_appended
        case $outcome in
        own) expect_own_error "unable to look at" "$T/out/a.c.err" "$(errno_text "$error")" ;;
        unreadable)
            expect_rc 0
            expect_log_has "$T/log.txt" "Unknown failure reading error file"
            expect_log_has "$T/log.txt" "Reason : Permission denied"
            expect_unchanged "$T/out/a.c.err" "$A_ERR"
            ;;
        appended)
            expect_rc 0
            expect_a_appended
            ;;
        esac
    done

    # Each row: the errno of the baseline's stat, and what the run does.
    for row in "EIO|own" "EACCES|unreadable" "EINTR|used"; do
        error=${row%%|*} outcome=${row#*|}
        traced_test "the stat of the baseline fails with $error: $outcome, never a missing baseline" || continue
        run_calls -P baseline.sup -e trace=newfstatat -e "inject=newfstatat:error=$error:when=1"
        expect_not_contains "$T/log.txt" "sup file does not exist"
        case $outcome in
        own)
            expect_rc 18
            expect_file "$T/stderr" "ERROR: unable to look at $SUP: Input/output error
"
            expect_log_has "$T/log.txt" "Reason : Input/output error"
            ;;
        unreadable)
            expect_rc 0
            expect_log_has "$T/log.txt" "unable to open for read $SUP"
            expect_log_has "$T/log.txt" "Reason : Permission denied"
            ;;
        used)
            expect_rc 0
            expect_a_appended
            expect_b_appended
            ;;
        esac
        [ "$outcome" = used ] || {
            expect_unchanged "$T/out/a.c.err" "$A_ERR"
            expect_unchanged "$T/out/b.c.err" "$B_ERR"
            expect_missing "$T/out/patch.xml"
        }
    done

    # Each row: the call on a.c.err that fails (the lookup of its name, the
    # look at what the lookup found, the read of its bytes), the path strace
    # knows it by (the name looked up, or the file's own), the count (empty:
    # every one), the errno, and what the run does. ESTALE and ENOLINK are
    # the system's own errors, never the lookup's outcomes.
    local call path when
    for row in "openat2|a.c.err||EIO|own" "openat2|a.c.err||ENOMEM|own" "openat2|a.c.err|1|EINTR|appended" \
        "openat2|a.c.err||ESTALE|own" "openat2|a.c.err||ENOLINK|own" "newfstatat|FILE|1|EIO|own" \
        "newfstatat|FILE|1|EINTR|appended" "read|FILE||EIO|own"; do
        IFS='|' read -r call path when error outcome <<<"$row"
        traced_test \
            "the $call of a message file fails with $error${when:+ (call $when)}: $outcome, never an unreadable file" ||
            continue
        [ "$path" != FILE ] || path=$T/out/a.c.err
        run_calls -P "$path" -e "trace=$call" -e "inject=$call:error=$error${when:+:when=$when}"
        expect_b_appended
        if [ "$outcome" = appended ]; then
            expect_rc 0
            expect_a_appended
        else
            expect_not_appended "$(errno_text "$error")"
        fi
    done

    # Each row: a call that a signal cuts off once (EINTR), the path strace
    # knows it by and which of its calls there: the looks at the temporary
    # directory (ZXCTEMPFILES), the check that /proc/self/fd can be used,
    # the listings of what is open before SQLite opens the baseline and
    # after, and the looks at where the baseline lies (for its stamp, then
    # for SQLite). Each is made again: a normal run.
    local paths what
    for row in "newfstatat|TMP|1" "access|TMP|1" "openat|/proc/self/fd|1" "fstatfs|/proc/self/fd|1" \
        "getdents64|/proc/self/fd|1" "getdents64|/proc/self/fd|3" "readlink|FD|1" "readlink|FD|2"; do
        IFS='|' read -r call path when <<<"$row"
        case $path in
        TMP) what="the temporary directory" ;;
        FD) what="the baseline's /proc/self/fd/<n>" ;;
        *) what=$path ;;
        esac
        traced_test "the $call of $what is cut off by a signal (call $when): made again, a normal run" || continue
        case $path in
        TMP) paths=(-P "$T/tmp") ;;
        FD) mapfile -t paths < <(descriptor_links) ;;
        # -D: the run keeps strace's process id, so that strace knows
        # /proc/self as the run's own.
        *) paths=(-D -P "$path") ;;
        esac
        run_calls "${paths[@]}" -o "$T/trace" -e "trace=$call" -e "inject=$call:error=EINTR:when=$when"
        wait_until 60 grep -qF "(INJECTED)" "$T/trace" || test_failed "no $call of $path was cut off"
        sed -i '/^strace: Requested path/d' "$T/stderr"
        expect_rc 0
        expect_empty "$T/stderr"
        expect_a_appended
        expect_b_appended
        [ -s "$T/out/patch.xml" ] || test_failed "patch.xml was not written"
    done

    # Each row: which look at the baseline by its path fails (look 2 finds
    # where its -wal lies, for the stamp; look 5 checks that the name SQLite
    # is given leads to the file opened), the errno, and what the run does:
    # the stamp not taken, the run's own failure, or a baseline it may not
    # look at. Never a baseline that is not there.
    local real
    for row in "2|EIO|unstamped" "2|EACCES|unstamped" "2|ENOMEM|own" "5|EIO|own" "5|ENOMEM|own" \
        "5|EACCES|unreadable"; do
        IFS='|' read -r when error outcome <<<"$row"
        traced_test "look $when at the baseline by its path fails with $error: $outcome, never a missing baseline" ||
            continue
        real=$(realpath "$SUP")
        run_calls -P "$real" -e trace=newfstatat -e "inject=newfstatat:error=$error:when=$when"
        expect_not_contains "$T/log.txt" "Reason : No such file or directory"
        case $outcome in
        unstamped) expect_unstamped "$SUP" "$error" ;;
        own)
            expect_own_error "unable to open" "$SUP" "$(errno_text "$error")"
            expect_unchanged "$T/out/b.c.err" "$B_ERR"
            ;;
        unreadable)
            expect_rc 0
            expect_log_pair "$T/log.txt" "unable to open for read $SUP" "Reason : Permission denied"
            expect_unchanged "$T/out/a.c.err" "$A_ERR"
            expect_unchanged "$T/out/b.c.err" "$B_ERR"
            expect_missing "$T/out/patch.xml"
            ;;
        esac
    done

    # Each row: the errno of the first look at the baseline's -wal (there is
    # none; where SQLite would keep one, beside the file), and what the run
    # does. Only the system's word that there is none means no -wal.
    for row in "EIO|unstamped" "EACCES|unstamped" "EMFILE|own" "ENFILE|own" "ENOMEM|own"; do
        IFS='|' read -r error outcome <<<"$row"
        traced_test "the first look at the baseline's -wal fails with $error: $outcome, never a stamp without it" ||
            continue
        real=$(realpath "$SUP")
        run_calls -P "$real-wal" -e trace=openat2 -e "inject=openat2:error=$error:when=1"
        if [ "$outcome" = unstamped ]; then
            expect_unstamped "$real-wal" "$error"
        else
            expect_own_error "unable to open" "$real-wal" "$(errno_text "$error")"
            expect_unchanged "$T/out/b.c.err" "$B_ERR"
        fi
    done

    # Each row: the errno of the first lookup of the output directory, for
    # patch.xml. No descriptor or memory left is the run's own failure, never
    # a cache that is not there.
    for error in EMFILE ENOMEM; do
        traced_test "the lookup of patch.xml's directory fails with $error: the run's own failure" || continue
        run_calls -P "$T/out" -e trace=openat2 -e "inject=openat2:error=$error:when=1"
        expect_not_contains "$T/log.txt" "Warning : file not found"
        expect_own_error "unable to look at" "$T/out/patch.xml" "$(errno_text "$error")"
        expect_unchanged "$T/out/b.c.err" "$B_ERR"
    done

    # Each row: the errno, which opening of a.c fails (1: its digest, 2: the
    # look after its diff whether it is still the file digested), and what
    # the run does.
    for row in "EMFILE|2|own" "ENFILE|2|own" "EIO|1|logged" "EACCES|2|logged"; do
        IFS='|' read -r error when outcome <<<"$row"
        traced_test "opening a.c to digest it fails with $error (opening $when): $outcome" || continue
        run_calls -P "$T/cur/src/a.c" -e trace=openat2 -e "inject=openat2:error=$error:when=$when"
        expect_b_appended
        if [ "$outcome" = own ]; then
            expect_own_error "unable to open" "$T/cur/src/a.c" "$(errno_text "$error")"
        else
            expect_rc 0
            expect_log_has "$T/log.txt" "Error : unable to generate hash for $T/cur/src/a.c"
            expect_log_has "$T/log.txt" "Reason : $(errno_text "$error")"
            expect_a_appended
            # No entry is kept for a file whose digest is not known.
            expect_not_contains "$T/out/patch.xml" "<DATE>$(md5sum <"$T/cur/src/a.c" | cut -d' ' -f1)</DATE>"
        fi
    done

    # Each row: the path whose openat fails, its count, the errno, and how
    # the run ends. The baseline's is SQLite's own open of it (the run's own
    # look goes through openat2); /proc/self/fd is opened first by the check
    # at the start, then to reopen files, then to list what is open before
    # SQLite opens the baseline and after.
    local path
    for row in "SUP|1|EMFILE|18" "SUP|1|ENFILE|18" "SUP|1|ENOMEM|19" "SUP|1|EIO|18" "/proc/self/fd|3|EMFILE|18" \
        "/proc/self/fd|4|EACCES|18"; do
        IFS='|' read -r path when error outcome <<<"$row"
        traced_test "opening $path (opening $when) for the baseline fails with $error: exit $outcome" || continue
        [ "$path" != SUP ] || path=$SUP
        run_calls -P "$path" -e trace=openat -e "inject=openat:error=$error:when=$when"
        # strace's own word on the link /proc/self that it resolves.
        sed -i '/^strace: Requested path/d' "$T/stderr"
        expect_rc "$outcome"
        case $path:$error in
        *:ENOMEM) ;;
        *:EACCES) expect_file "$T/stderr" "ERROR: unable to check what SQLite opened for $SUP: Permission denied
" ;;
        *) expect_file "$T/stderr" "ERROR: unable to open $SUP: $(errno_text "$error")
" ;;
        esac
        expect_not_contains "$T/log.txt" "symbolic link"
        expect_unchanged "$T/out/a.c.err" "$A_ERR"
        expect_unchanged "$T/out/b.c.err" "$B_ERR"
        expect_missing "$T/out/patch.xml"
    done

    # Each row: a call of SQLite's on the baseline that fails while it opens
    # and checks it (its first read, of the header; its read lock; the
    # unlock that comes with the lock, which SQLite takes for an I/O error
    # whatever the errno), its count on the baseline, and the errno. An I/O
    # error at the baseline is the run's own failure, told with SQLite's
    # words, never a baseline that cannot be used.
    for row in "pread64|1|EIO" "fcntl|1|EIO" "fcntl|3|EACCES" "fcntl|3|EINTR"; do
        IFS='|' read -r call when error <<<"$row"
        traced_test "SQLite's $call of the baseline fails with $error (call $when) as it opens it: exit 18" || continue
        run_calls -P "$SUP" -e "trace=$call" -e "inject=$call:error=$error:when=$when"
        expect_own_error "unable to open" "$SUP" "disk I/O error"
        expect_not_contains "$T/log.txt" "unable to open for read"
        expect_unchanged "$T/out/b.c.err" "$B_ERR"
    done

    # Each row: the errno of Qt's look at the program's own path (the link
    # /proc/<pid>/exe, a call Qt does not make again), alone or with the
    # program's own look at it (/proc/self/exe) failing too, and how the run
    # ends. Qt then looks for the SQL driver elsewhere than beside the
    # program: the run's own failure with the reason, never a vantrel
    # without its driver.
    local own
    for row in "EIO|Qt|18" "EINTR|Qt|18" "ENOMEM|Qt|18" "EIO|both|18" "ENOMEM|both|19"; do
        IFS='|' read -r error own outcome <<<"$row"
        traced_test "the look at the program's path fails with $error for $own: exit $outcome, no missing driver" ||
            continue
        if [ "$own" = Qt ]; then
            run_calls_own_exe -e trace=readlink -e inject=readlink:error="$error":when=1
        else
            run_calls_own_exe -P /proc/self/exe -e trace=readlink -e inject=readlink:error="$error"
        fi
        expect_rc "$outcome"
        expect_log_has "$T/log.txt" "ERROR : Unable to load driver"
        expect_not_contains "$T/log.txt" "unable to open for read"
        plugin="$(dirname "$VANTREL")/sqldrivers/libktw_qsqlite.so"
        case $own:$outcome in
        both:19) expect_contains "$T/stderr" "A system allocation exception" ;;
        # Where the program's path is not known, the plugin is named where
        # Qt looked for it.
        both:*)
            expect_contains "$T/stderr" \
                "/sqldrivers/libktw_qsqlite.so: the program's own path cannot be read: $(errno_text "$error")"
            ;;
        *)
            log_of "$T/log.txt" >"$T/log.masked"
            grep -qxE -- "@ Reason : Qt (took /proc/$(cat "$T/pid") for|could not tell) the program's folder" \
                "$T/log.masked" || test_failed "the log says not that Qt looked elsewhere"
            expect_contains "$T/stderr" "ERROR: unable to load driver $plugin: Qt "
            ;;
        esac
        expect_unchanged "$T/out/a.c.err" "$A_ERR"
        expect_unchanged "$T/out/b.c.err" "$B_ERR"
        expect_missing "$T/out/patch.xml"
    done

    # Each row: which openat on the output directory fails while patch.xml
    # is saved (1: the look at its entry, 3: the making of the new file),
    # the errno, and how the run ends: no descriptor or memory left is the
    # run's own failure (exit 18, 19), an I/O error a save that failed
    # (logged). Either way the message files keep their sections and
    # patch.xml is not written.
    for row in "1|EMFILE|18" "3|EMFILE|18" "3|ENFILE|18" "3|ENOMEM|19" "3|EIO|0"; do
        IFS='|' read -r when error outcome <<<"$row"
        traced_test "patch.xml's save fails with $error (openat $when of its directory): exit $outcome" || continue
        run_calls -P "$T/out" -e trace=openat -e "inject=openat:error=$error:when=$when"
        expect_rc "$outcome"
        if [ "$outcome" = 0 ]; then
            expect_log_has "$T/log.txt" "Error : unable to write patch file $T/out/patch.xml"
            expect_empty "$T/stderr"
        else
            expect_log_pair "$T/log.txt" "Error : unable to write patch file $T/out/patch.xml" \
                "Reason : $(errno_text "$error")"
            [ "$outcome" = 19 ] ||
                expect_file "$T/stderr" "ERROR: unable to write patch file $T/out/patch.xml: $(errno_text "$error")
"
        fi
        expect_a_appended
        expect_b_appended
        expect_missing "$T/out/patch.xml"
    done

    # Each row: the variable that names the temporary directory, the call on
    # it that fails, the errno, and how the run ends. A look that fails says
    # nothing of the directory: the run's own failure with the reason,
    # never a directory taken for unusable, nor the next one taken in its
    # place.
    local variable
    for row in "ZXCTEMPFILES|newfstatat|EIO|18" "TMP|newfstatat|EIO|18" "TMP|access|EIO|18" \
        "TMP|newfstatat|ENOMEM|19"; do
        IFS='|' read -r variable call error outcome <<<"$row"
        traced_test "the $call of the temporary directory ($variable) fails with $error: exit $outcome" || continue
        (
            if [ "$variable" = TMP ]; then
                unset ZXCTEMPFILES
                export TMP=$T/tmp
            fi
            run_calls -P "$T/tmp" -e "trace=$call" -e "inject=$call:error=$error:when=1"
            exit "$rc"
        )
        rc=$?
        expect_ended_at_start "$outcome" "Error finding temporary directory:
	Unable to look at directory from environment variable $variable: $T/tmp: $(errno_text "$error")

"
    done

    # Each row: the call on the rc file in the current directory that
    # fails, and the errno; another rc file waits in HOME. A look that fails
    # is the run's own failure, never an rc file passed over for the next.
    local rcfile
    for row in "newfstatat|EIO|18" "access|EIO|18" "newfstatat|ENOMEM|19"; do
        IFS='|' read -r call error outcome <<<"$row"
        traced_test "the $call of the rc file in the current directory fails with $error: exit $outcome" || continue
        rcfile="$(pwd -P)/.zxcrc"
        : >"$rcfile"
        echo "-po baseline::nocache" >"$T/home/.zxcrc"
        run_calls -P "$rcfile" -e "trace=$call" -e "inject=$call:error=$error:when=1"
        expect_ended_at_start "$outcome" "ERROR: unable to look at $rcfile: $(errno_text "$error")
"
    done

    traced_test "Qt's SQLite plugin cannot be loaded for want of memory: exit 19, never a missing driver" &&
        {
            run_calls -P "$(stock_sqlite_plugin)" -e trace=openat -e inject=openat:error=ENOMEM:when=2
            expect_rc 19
            expect_not_contains "$T/log.txt" "Unable to load driver"
            expect_unchanged "$T/out/a.c.err" "$A_ERR"
            expect_unchanged "$T/out/b.c.err" "$B_ERR"
        }

    # Each row: the file of the SQL driver whose opening fails (the plugin
    # beside vantrel, the sqldrivers folder it is in, Qt's SQLite plugin),
    # the count (empty: every one; Qt's plugin is opened first to read what
    # it offers, then to load it), the errno, and the reason the log gives.
    # Only a driver that is not there at all is a baseline that cannot be
    # opened: these end the run.
    local plugin
    for row in "PLUGIN||EIO|Input/output error" "PLUGIN||EMFILE|Too many open files" \
        "FOLDER||EIO|Qt did not load it" "STOCK|2|EIO|cannot open shared object file: Input/output error"; do
        IFS='|' read -r path when error reason <<<"$row"
        traced_test \
            "opening the SQL driver's $path fails with $error${when:+ (opening $when)}: exit 18, no missing driver" ||
            continue
        plugin="$(dirname "$VANTREL")/sqldrivers/libktw_qsqlite.so"
        case $path in
        PLUGIN) path=$plugin ;;
        FOLDER) path=$(dirname "$plugin") ;;
        STOCK) path=$(stock_sqlite_plugin) ;;
        esac
        run_calls -P "$path" -e trace=openat -e "inject=openat:error=$error${when:+:when=$when}"
        expect_rc 18
        expect_contains "$T/stderr" "ERROR: unable to load driver $plugin: "
        expect_log_has "$T/log.txt" "ERROR : Unable to load driver"
        log_of "$T/log.txt" >"$T/log.masked"
        grep -F -- "@ Reason : " "$T/log.masked" | grep -qF -- "$reason" ||
            test_failed "the log gives no reason with: $reason"
        expect_not_contains "$T/log.txt" "unable to open for read"
        expect_unchanged "$T/out/a.c.err" "$A_ERR"
        expect_unchanged "$T/out/b.c.err" "$B_ERR"
        expect_missing "$T/out/patch.xml"
    done

    TEST "a log that reaches the file-size limit: told once on standard error, the run goes on"
    (
        ulimit -f 1
        trap '' XFSZ
        run_calls
        exit "$rc"
    )
    rc=$?
    expect_rc 0
    expect_file "$T/stderr" "Warning: unable to write log $T/log.txt: File too large
"
    (($(stat -c %s "$T/log.txt") <= 1024)) || test_failed "the log passed the limit"
    expect_a_appended
    expect_b_appended

    # Each row: the call on the log that fails, its count, and the lines the
    # log keeps.
    for row in "write|3|2" "close||all"; do
        IFS='|' read -r call when outcome <<<"$row"
        traced_test "a $call of the log that fails: told once on standard error, the run goes on" || continue
        run_calls -P "$T/log.txt" -e "trace=$call" -e "inject=$call:error=EIO${when:+:when=$when}"
        expect_rc 0
        expect_file "$T/stderr" "Warning: unable to write log $T/log.txt: Input/output error
"
        [ "$outcome" = all ] || [ "$(wc -l <"$T/log.txt")" = "$outcome" ] ||
            test_failed "the log holds $(wc -l <"$T/log.txt") lines"
        [ "$outcome" != all ] || expect_log_has "$T/log.txt" "Parsing complete"
        expect_a_appended
        expect_b_appended
    done

    TEST "without /proc: exit 18 saying so, before any file is touched"
    if [ "$(id -u)" != 0 ] || ! unshare -m true 2>/dev/null; then
        skip "needs root and a mount namespace of its own"
    elif sanitized; then
        skip "a sanitizer's own runtime needs /proc"
    else
        # An empty file system over /proc, in a mount namespace of the run's
        # own: the machine's /proc stays as it is.
        unshare -m --propagation private sh -c 'mount -t tmpfs none /proc && exec "$@"' sh \
            "$VANTREL" ZXC -sop "$T/cur" -sf "$SUP" -sdt "$(gnu_diff)" -po "baseline::log=$T/log.txt" \
            "$T/cur/src/b.c" "$T/cur/src/a.c" >"$T/stdout" 2>"$T/stderr"
        rc=$?
        expect_rc 18
        expect_file "$T/stderr" "ERROR: /proc/self/fd, through which every file is opened, cannot be used: No such file or directory (is /proc mounted?)
"
        expect_missing "$T/log.txt"
        expect_unchanged "$T/out/a.c.err" "$A_ERR"
        expect_unchanged "$T/out/b.c.err" "$B_ERR"
        expect_missing "$T/out/patch.xml"
    fi

    TEST "memory runs out while a message file is read: exit 19, never an unreadable file"
    if sanitized; then
        skip "a sanitizer build takes no memory limit"
    else
        # One diagnostic whose file name takes 48 MiB, twice: the run's
        # limit (96 MiB of address space) cannot hold the file and its
        # names.
        local size=$((48 * 1024 * 1024))
        {
            printf '%b' "$(printf '%s' "00930000000000000100000000020000000000000000$(le32 $size)" | sed 's/../\\x&/g')"
            head -c "$size" /dev/zero | tr '\0' n
            printf '%b' "$(printf '%s' "$(le32 $size)" | sed 's/../\\x&/g')"
            head -c "$size" /dev/zero | tr '\0' n
            printf '%b' "$(printf '%s' "$(le32 1)$(le32 1)00$(le32 1)$(le32 0)$(le32 0)$(le32 0)" | sed 's/../\\x&/g')"
        } >"$T/out/a.c.err"
        local sum
        sum=$(md5sum <"$T/out/a.c.err")
        run_vantrel -sop "$T/cur" -sf "$SUP" -sdt "$(gnu_diff)" -po "baseline::log=$T/log.txt" \
            -debug=debugVirtualMemoryLimit "$T/cur/src/b.c" "$T/cur/src/a.c"
        expect_rc 19
        expect_not_contains "$T/log.txt" "Unknown failure reading error file"
        expect_b_appended
        [ "$(md5sum <"$T/out/a.c.err")" = "$sum" ] || test_failed "a.c.err changed"
        expect_missing "$T/out/patch.xml"
    fi
}

# errno_text <name>: the system's text of the errno name.
errno_text() {
    case $1 in
    EIO) echo "Input/output error" ;;
    ENOMEM) echo "Cannot allocate memory" ;;
    EACCES) echo "Permission denied" ;;
    EMFILE) echo "Too many open files" ;;
    ENFILE) echo "Too many open files in system" ;;
    ESTALE) echo "Stale file handle" ;;
    ENOLINK) echo "Link has been severed" ;;
    esac
}

# descriptor_links: strace's options that name the links of the run's
# descriptors (/proc/self/fd/<n>), one a line, for the descriptors a run
# holds at most.
descriptor_links() {
    local n
    for ((n = 0; n < 100; n++)); do printf '%s\n' -P "/proc/self/fd/$n"; done
}

# stock_sqlite_plugin: the path of Qt's SQLite plugin, as a run (on a
# directory without message files) opens it.
stock_sqlite_plugin() {
    ZXCOUTPATH="$T/tmp" traced -o "$T/trace" -e trace=openat -- "$VANTREL" ZXC -sf "$SUP" "$T/cur/src/b.c" \
        >/dev/null 2>&1
    local stock
    stock=$(grep -o '"[^"]*/sqldrivers/libqsqlite\.so"' "$T/trace" | head -1 | tr -d '"')
    [ -n "$stock" ] || test_failed "no SQLite plugin seen in $T/trace"
    echo "$stock"
}
