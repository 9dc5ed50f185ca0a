# The files a run writes cannot be turned against anyone, whoever owns the
# output directory: patch.xml never gains rights, the log never follows a
# link or waits on a FIFO, the output directory is the one opened at its
# first use, and a section that cannot land whole (a size limit, a full
# disk, a lock held for ever, a close that fails) leaves its file as it was.
# Tests that need root, strace, inode flags or a mount are counted as
# skipped where those are missing.

# shellcheck source=../helpers/held_calls.bash
. "$HERE/helpers/held_calls.bash" || exit 2

# Every test: a.c, registered, and its message file.
SUITE_writes_SETUP() {
    setup_replace
}

SUITE_writes() {
    local mode owner

    TEST "another user's patch.xml of mode 6777, rewritten by root: its owner kept, no set-id or execute bit"
    if [ "$(id -u)" != 0 ]; then
        skip "needs root to make another user's file"
    else
        write_hex "$T/out/patch.xml" "$(hexs "garbage")"
        chown 1234:2345 "$T/out/patch.xml"
        chmod 6777 "$T/out/patch.xml"
        run_a
        expect_rc 0
        expect_contains "$T/out/patch.xml" "<PATCHFILE sname="
        [ "$(stat -c '%u:%g %a' "$T/out/patch.xml")" = "1234:2345 666" ] ||
            test_failed "patch.xml is $(stat -c '%u:%g %a' "$T/out/patch.xml")"
    fi

    TEST "another user's patch.xml, rewritten by a run that cannot give it away: the runner's, its mode less the set-id and execute bits"
    if [ "$(id -u)" != 0 ]; then
        skip "needs root to make another user's file"
    else
        as_nobody
        chmod 777 "$T/out"
        chmod 666 "$T/out/a.c.err"
        write_hex "$T/out/patch.xml" "$(hexs "garbage")"
        chown 1234:1234 "$T/out/patch.xml"
        chmod 6775 "$T/out/patch.xml"
        run_a_as "${AS[@]}"
        expect_rc 0
        [ "$(stat -c '%u:%g %a' "$T/out/patch.xml")" = "65534:65534 664" ] ||
            test_failed "patch.xml is $(stat -c '%u:%g %a' "$T/out/patch.xml")"
    fi

    TEST "patch.xml's ACL is kept, less its execute rights"
    if ! command -v setfacl >/dev/null; then
        skip "no setfacl"
    else
        write_hex "$T/out/patch.xml" "$(hexs "garbage")"
        chmod 775 "$T/out/patch.xml"
        if ! setfacl -m u:65534:rwx "$T/out/patch.xml" 2>/dev/null; then
            skip "the file system takes no ACL"
        else
            run_a
            expect_rc 0
            getfacl -cpn "$T/out/patch.xml" 2>/dev/null >"$T/acl"
            expect_contains "$T/acl" "user:65534:rwx	#effective:rw-"
            expect_contains "$T/acl" "mask::rw-"
            [ "$(stat -c %a "$T/out/patch.xml")" = 664 ] || test_failed "mode $(stat -c %a "$T/out/patch.xml")"
        fi
    fi

    local planted
    for planted in link fifo; do
        TEST "a $planted at the log's name: not followed, never waited on; a warning and no log"
        write_hex "$T/secret" "$(hexs "root only")"
        chmod 600 "$T/secret"
        if [ "$planted" = link ]; then
            ln -s ../secret "$T/out/a.c_log.txt"
        else
            mkfifo "$T/out/a.c_log.txt"
        fi
        timeout 60 "$VANTREL" ZXC -sop "$T/cur" -sf "$SUP" -sdt "$(gnu_diff)" -po "baseline::log=%Bf_log.txt" \
            "$T/cur/src/a.c" >"$T/stdout" 2>"$T/stderr"
        rc=$?
        expect_rc 0
        expect_file "$T/stdout" "Warning: unable to open log $T/out/a.c_log.txt
"
        expect_appended "$T/out/a.c.err" "$A_ERR"
        expect_file "$T/secret" "root only"
        [ "$(stat -c %a "$T/secret")" = 600 ] || test_failed "the link's target changed its mode"
    done

    TEST "an existing log is truncated and written afresh, every line with its time"
    write_hex "$T/out/a.c_log.txt" "$(hexs "an older run's log, longer than this one's first line")"
    "$VANTREL" ZXC -sop "$T/cur" -sf "$SUP" -sdt "$(gnu_diff)" -po "baseline::log=%Bf_log.txt" \
        "$T/cur/src/a.c" >"$T/stdout" 2>"$T/stderr"
    rc=$?
    expect_rc 0
    expect_empty "$T/stdout"
    log_of "$T/out/a.c_log.txt" >/dev/null
    expect_not_contains "$T/out/a.c_log.txt" "an older run's log"

    TEST "the output directory renamed during the run and a link put in its place: the files read are the ones written"
    lines b 3 >"$T/cur/src/b.c"
    lines b 3 >"$T/base/src/b.c"
    { reg 1 T '$ROOTPATH/src/a.c'; sup 1 0 2 1 77; reg 2 T '$ROOTPATH/src/b.c'; sup 2 0 3 1 88; } | make_sup "$SUP.new"
    mv "$SUP.new" "$SUP"
    err_new "$T/out/b.c.err"
    err_diag "$T/out/b.c.err" "$T/cur/src/b.c" 1 1 1
    local b_err
    b_err=$(file_hex "$T/out/b.c.err")
    write_hex "$T/out/patch.xml" "$(hexs "old cache")"
    # Another directory of the same files, which the link leads to.
    mkdir "$T/victim"
    cp -p "$T/out/a.c.err" "$T/out/b.c.err" "$T/out/patch.xml" "$T/victim/"
    tool swap-then-diff "[ -e $T/swapped ] || { mv $T/out $T/moved && ln -s victim $T/out && : >$T/swapped; }
exec diff \"\$@\""
    run_vantrel -sop "$T/cur" -sf "$SUP" -sdt "$T/tools/swap-then-diff $T/base/%BB %BF" "$T/cur/src/a.c" "$T/cur/src/b.c"
    expect_rc 0
    [ -e "$T/swapped" ] || test_failed "the diff command did not swap the directory"
    expect_unchanged "$T/victim/a.c.err" "$A_ERR"
    expect_unchanged "$T/victim/b.c.err" "$b_err"
    expect_file "$T/victim/patch.xml" "old cache"
    expect_appended "$T/moved/a.c.err" "$A_ERR"
    exp_section
    exp_sup "$T/cur/src/b.c" 3 1 88
    expect_appended "$T/moved/b.c.err" "$b_err"
    expect_contains "$T/moved/patch.xml" "<PATCHFILE sname="

    TEST "a file cut by a writer that takes no lock while its new file is written: left as it is, exit 18"
    if ! can_hold_at fsync; then
        skip "needs strace and the system call numbers of this machine"
    else
        many_suppressions 400
        A_ERR=$(file_hex "$T/out/a.c.err")
        local size half
        size=$(stat -c %s "$T/out/a.c.err")
        half=$((size / 2))
        # The first sync (the new message file's) is held; that is when
        # the writer cuts the file. (copy_file_range: where a
        # replacement copies the old bytes, the same moment.) Counted
        # over the run: the new file is unnamed (O_TMPFILE) while it is
        # written and synced, a descriptor no path of strace's can name,
        # and its sync is the run's first.
        run_held_at fsync copy_file_range
        truncate -s "$half" "$T/out/a.c.err"
        release_run
        wait "$spid"
        rc=$?
        A_ERR=${A_ERR:0:$((half * 2))}
        expect_not_appended "it changed while its new file was written"
    fi

    TEST "a fresh analysis renamed over the message file just before its new file takes its place: the analysis stays, exit 18"
    if ! can_hold_at linkat; then
        skip "needs strace and the system call numbers of this machine"
    else
        many_suppressions 400
        A_ERR=$(file_hex "$T/out/a.c.err")
        err_new "$T/fresh.err"
        err_diag "$T/fresh.err" "$T/cur/src/a.c" 3 1 1
        local fresh
        fresh=$(file_hex "$T/fresh.err")
        # The naming of the new file (the first linkat into the output
        # directory) is held, after every check of the old one: that is
        # when the analyser renames its result into place.
        run_held_at -P "$T/out" linkat
        mv "$T/fresh.err" "$T/out/a.c.err"
        release_run
        wait "$spid"
        rc=$?
        expect_rc 18
        expect_unchanged "$T/out/a.c.err" "$fresh"
        expect_log_has "$T/log.txt" "Error : section not appended to $T/out/a.c.err"
        expect_entries "$T/out" a.c.err
    fi

    TEST "two fresh analyses renamed over the message file, before its new file is swapped in and before the swap back: the later one stays, the earlier one beside it, exit 18"
    if ! can_hold_at renameat2; then
        skip "needs strace and the system call numbers of this machine"
    else
        many_suppressions 400
        local first second
        err_new "$T/first.err"
        err_diag "$T/first.err" "$T/cur/src/a.c" 3 1 1
        first=$(file_hex "$T/first.err")
        err_new "$T/second.err"
        err_diag "$T/second.err" "$T/cur/src/a.c" 3 1 2
        second=$(file_hex "$T/second.err")
        # The swap (the first renameat2 in the output directory) and the
        # swap back (the second) are each held: the first analysis is
        # renamed into place before the swap, the second once the swap
        # has put the first one under the temporary name.
        run_held_at -P "$T/out" renameat2:2
        mv "$T/first.err" "$T/out/a.c.err"
        release_run
        wait_until 60 swapped_out_holds "$first" || test_failed "the first analysis never left the name"
        hold_run
        mv "$T/second.err" "$T/out/a.c.err"
        release_run
        wait "$spid"
        rc=$?
        expect_rc 18
        expect_unchanged "$T/out/a.c.err" "$second"
        swapped_out_holds "$first" || test_failed "the first analysis is gone: $(ls -A "$T/out")"
        expect_unchanged "$T/out/$SWAPPED_OUT" "$first"
        expect_log_has "$T/log.txt" "Warning : old copy left behind as $T/out/$SWAPPED_OUT"
        expect_log_has "$T/log.txt" "Reason : another file was renamed over its name meanwhile"
    fi

    # Bytes that a writer which takes no lock adds after the last look
    # under the lock and before the new file takes the name: the file goes
    # back with them, and the run tries again on it.
    local row what added outcome
    local rows=(
        "a stray byte|ff|stray"
        "a whole section of another run|section|both"
    )
    for row in "${rows[@]}"; do
        IFS='|' read -r what added outcome <<<"$row"
        TEST "$what added without the lock just before the new message file takes its place: kept"
        if ! can_hold_at renameat2; then
            skip "needs strace and the system call numbers of this machine"
            continue
        fi
        many_suppressions 400
        if [ "$added" = section ]; then
            # Another run's section, of one suppression.
            local own=$EXP
            exp_section
            exp_sup "$T/cur/src/a.c" 2 1 77
            added=$EXP
            EXP=$own
        fi
        # The swap of the new file with the old one (the first renameat2
        # in the output directory) is held: that is when the other writer
        # appends.
        run_held_at -P "$T/out" renameat2
        append_hex "$T/out/a.c.err" "$added"
        release_run
        wait "$spid"
        rc=$?
        A_ERR+=$added
        if [ "$outcome" = stray ]; then
            expect_not_appended "bytes that are no whole sections follow those it was read with"
        else
            expect_rc 0
            expect_appended "$T/out/a.c.err" "$A_ERR"
        fi
    done

    # Another run that takes the lock and finds the new message file at the
    # name while a swap back is pending (a writer without the lock added a
    # section to the old file just before the swap). It waits for the new
    # file's lock, which the first run holds until the swap back is done; it
    # then finds the file it read gone from the name and takes no section
    # (exit 18): nothing it wrote is removed with the new file, and the first
    # run's section lands once, after the added one. Its own section goes
    # in place (it fits the new file's last page) or by a replacement.
    local second how count room
    rows=("in place|1" "by a replacement|400")
    for row in "${rows[@]}"; do
        IFS='|' read -r how count <<<"$row"
        TEST "a second run finds the new message file at the name before its swap back (its section $how): it waits for the lock and ends with 18, none of its bytes removed"
        if ! can_hold_at renameat2; then
            skip "needs strace and the system call numbers of this machine"
            continue
        fi
        many_suppressions 400
        # The first run's new file ends 16 bytes into a page: room for the
        # second run's section of one suppression.
        room=$(((${#EXP} / 2 - 16) % PAGE))
        fill_page "$T/out/a.c.err" "$room"
        A_ERR=$(file_hex "$T/out/a.c.err")
        local own=$EXP
        exp_section
        exp_sup "$T/cur/src/a.c" 2 1 77
        added=$EXP
        EXP=$own
        local i
        for ((i = 1; i <= count; i++)); do sup 1 0 3 "$i" 88; done | { reg 1 T '$ROOTPATH/src/a.c'; cat; } |
            make_sup "$T/second.sup"
        # The swap (the first renameat2 in the output directory) is held
        # while the other writer appends; the swap back (the second) while
        # the second run starts.
        run_held_at -P "$T/out" renameat2:2
        append_hex "$T/out/a.c.err" "$added"
        release_run
        wait_until 60 swapped_out_holds "$A_ERR$added" || test_failed "the old file never left the name"
        hold_run
        "$VANTREL" ZXC -sop "$T/cur" -sf "$T/second.sup" -sdt "$(gnu_diff)" -po "baseline::log=$T/log2.txt" \
            "$T/cur/src/a.c" >"$T/stdout2" 2>"$T/stderr2" &
        second=$!
        wait_until 60 waits_for_lock_or_ended "$second" "$T/log2.txt" ||
            test_failed "the second run neither ended nor waited for the lock"
        release_run
        wait "$spid"
        rc=$?
        expect_rc 0
        expect_appended "$T/out/a.c.err" "$A_ERR$added"
        wait "$second"
        rc=$?
        [ "$rc" != 0 ] || test_failed "the second run ended with 0, its section nowhere in a.c.err"
        expect_rc 18
        expect_log_has "$T/log2.txt" "Warning : waiting for the lock of $T/out/a.c.err"
        expect_log_has "$T/log2.txt" "Error : section not appended to $T/out/a.c.err"
        expect_entries "$T/out" a.c.err patch.xml
    done

    TEST "the old copy of a replaced message file that cannot be removed: left, named in the log with the reason"
    if ! can_strace; then
        skip "strace cannot trace here"
    else
        many_suppressions 400
        # The first removal in the output directory is the old copy's.
        traced -P "$T/out" -e trace=unlinkat -e inject=unlinkat:error=EIO:when=1 -- \
            "$VANTREL" ZXC -sop "$T/cur" -sf "$SUP" -sdt "$(gnu_diff)" -po "baseline::log=$T/log.txt" \
            "$T/cur/src/a.c" >"$T/stdout" 2>"$T/stderr"
        rc=$?
        expect_rc 0
        expect_appended "$T/out/a.c.err" "$A_ERR"
        local left
        left=$(cd "$T/out" && ls -A | grep -E '^\.vantrel-[0-9]{10}-[0-9a-f]{16}\.tmp$')
        [ -n "$left" ] || test_failed "no old copy left: $(ls -A "$T/out")"
        expect_unchanged "$T/out/$left" "$A_ERR"
        expect_log_has "$T/log.txt" "Warning : old copy left behind as $T/out/$left"
        expect_log_has "$T/log.txt" "Reason : Input/output error"
    fi

    local change what reason
    rows=(
        "size limit|the section would pass the file-size limit"
        "full disk|no room for the section"
    )
    for row in "${rows[@]}"; do
        IFS='|' read -r what reason <<<"$row"
        TEST "an append-only message file and a $what: nothing of the section lands, exit 18"
        many_suppressions 400
        local prefix=() out=$T/out
        if [ "$what" = "full disk" ]; then
            out=$T/small
            mkdir "$out"
            if ! mount_scratch tmpfs "$out" $((16 * PAGE)); then
                skip "no file system of its own can be mounted here"
                continue
            fi
            cp -p "$T/out/a.c.err" "$out/"
            # Leaves less room than the section takes.
            head -c $((12 * PAGE)) /dev/zero >"$out/filler"
            prefix=(env ZXCOUTPATH="$out")
        else
            # A message file larger than the log, which the limit binds too.
            append_hex "$T/out/a.c.err" "01$(le32 $((16 * PAGE)))"
            head -c $((16 * PAGE)) /dev/zero >>"$T/out/a.c.err"
            A_ERR=$(file_hex "$T/out/a.c.err")
            prefix=(prlimit --fsize=$(($(stat -c %s "$T/out/a.c.err") + 1000)))
        fi
        if ! set_inode_flags +a "$out/a.c.err"; then
            unmount_all
            skip "chattr +a is refused here (it needs root and a file system with inode flags)"
            continue
        fi
        (
            trap '' XFSZ
            run_logged "${prefix[@]}"
            exit $rc
        )
        rc=$?
        clear_inode_flags
        if [ "$out" = "$T/small" ]; then
            cp "$out/a.c.err" "$T/a.c.err.after"
            unmount_all
            mv "$T/a.c.err.after" "$out/a.c.err"
        fi
        expect_not_appended "$reason" "$out/a.c.err"
    done

    TEST "a reader's shared lock on a message file: waited for a bounded time, logged, then exit 18"
    lines b 3 >"$T/cur/src/b.c"
    err_new "$T/out/b.c.err"
    local b_err holder
    b_err=$(file_hex "$T/out/b.c.err")
    (
        exec 9<"$T/out/a.c.err"
        flock -s 9
        : >"$T/held"
        exec sleep 300
    ) &
    holder=$!
    wait_until 30 test -e "$T/held" || test_failed "the reader never took its lock"
    VANTREL_LOCK_WAIT_MS=1500 timeout 60 "$VANTREL" ZXC -sop "$T/cur" -sf "$SUP" -sdt "$(gnu_diff)" \
        -po "baseline::log=$T/log.txt" "$T/cur/src/a.c" "$T/cur/src/b.c" >"$T/stdout" 2>"$T/stderr"
    rc=$?
    kill "$holder" 2>/dev/null
    wait "$holder" 2>/dev/null
    expect_not_appended "another process held its lock for more than 1500 ms"
    expect_log_has "$T/log.txt" "Warning : waiting for the lock of $T/out/a.c.err"
    expect_unchanged "$T/out/b.c.err" "$b_err"

    TEST "a replaced message file is synced before its rename"
    if ! can_strace; then
        skip "strace cannot trace here"
    else
        many_suppressions 400
        traced -o "$T/trace" -e trace=fsync,fdatasync,renameat,renameat2 -- \
            "$VANTREL" ZXC -sop "$T/cur" -sf "$SUP" -sdt "$(gnu_diff)" "$T/cur/src/a.c" >"$T/stdout" 2>"$T/stderr"
        rc=$?
        expect_rc 0
        # The calls, one word each: the new message file's sync, then its
        # rename (patch.xml's follow).
        awk -F'(' '/^(fsync|fdatasync|renameat|renameat2)\(/ { printf "%s ", $1 } /a\.c\.err/ { print "<-a.c.err" }' \
            "$T/trace" >"$T/calls"
        grep -qE '(fsync|fdatasync) renameat2? <-a\.c\.err' "$T/calls" || test_failed "no sync before the rename:
$(cat "$T/calls")"
    fi

    TEST "a close that fails after an in-place write counts as a failed write: cut back, exit 18"
    # Only a file system whose close may report a failed write (a network
    # one, say) is asked; ramfs stands for one here.
    mkdir "$T/ram"
    if ! can_strace; then
        skip "strace cannot trace here"
    elif ! mount_scratch ramfs "$T/ram"; then
        skip "no file system of its own can be mounted here"
    else
        cp -p "$T/out/a.c.err" "$T/ram/"
        # Every close of the message file fails, on any thread: those before
        # the write close descriptors that only looked or read, the one
        # after it is the write's.
        traced -f -P "$T/ram/a.c.err" -e trace=close -e inject=close:error=EIO -- env ZXCOUTPATH="$T/ram" \
            "$VANTREL" ZXC -sop "$T/cur" -sf "$SUP" -sdt "$(gnu_diff)" -po "baseline::log=$T/log.txt" \
            "$T/cur/src/a.c" >"$T/stdout" 2>"$T/stderr"
        rc=$?
        expect_not_appended "the section could not be written: Input/output error" "$T/ram/a.c.err"
        unmount_all
    fi

    TEST "a set-user-id message file of one's own keeps its mode when it is replaced"
    many_suppressions 400
    A_ERR=$(file_hex "$T/out/a.c.err")
    local as=()
    if [ "$(id -u)" = 0 ]; then
        # Root keeps set-id bits whatever it writes: the owner runs it.
        as_nobody
        as=("${AS[@]}")
        chown 65534:65534 "$T/out" "$T/out/a.c.err"
    fi
    chmod 4644 "$T/out/a.c.err"
    local inode
    inode=$(stat -c %i "$T/out/a.c.err")
    run_a_as "${as[@]}"
    expect_rc 0
    [ "$(stat -c %i "$T/out/a.c.err")" != "$inode" ] || test_failed "not replaced"
    [ "$(stat -c %a "$T/out/a.c.err")" = 4644 ] || test_failed "mode $(stat -c %a "$T/out/a.c.err")"
}
