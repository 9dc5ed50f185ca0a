# A run of root's over a message file that another user owns reads and
# diffs the files its diagnostics name as that user: a file the owner may
# not read has no digest (logged with the reason) and its diff, run as the
# owner, fails; nothing of it reaches the log or patch.xml. Her diff holds
# nothing of root's run (no terminal, no descriptor but 0-2, a directory
# she entered herself, an environment made for her) and still takes along
# what it starts. Root's runs over root's files are as they were. The tests
# need root and are counted as skipped without it; those that need perl or
# script(1) are counted as skipped where those are missing.

# shellcheck source=../helpers/hanging_diff.bash
. "$HERE/helpers/hanging_diff.bash" || exit 2

# The owner of the message file in these tests, who is not root.
OWNER=4242

SUITE_owner_PROBE() {
    [ "$(id -u)" = 0 ] || echo "needs root to run over another user's message file"
}

# Every test: a.c (line 2 deleted since the baseline) readable by all;
# rootonly/secret.c, root's alone, with line 2 deleted and its last line
# changed to TOPSECRET; the owner's link cur/src/b.c to it; baselined copies
# of both readable by all; a diff tool that records who ran it. Every
# directory on the way may be searched by the owner.
SUITE_owner_SETUP() {
    open_to_owners
    lines a 5 >"$T/base/src/a.c"
    { echo a1; lines a 5 | tail -n 3; } >"$T/cur/src/a.c"
    lines s 5 >"$T/base/secret.c"
    mkdir "$T/rootonly"
    { echo s1; echo s3; echo s4; echo TOPSECRET; } >"$T/rootonly/secret.c"
    chmod 600 "$T/rootonly/secret.c"
    ln -s "$T/rootonly/secret.c" "$T/cur/src/b.c"
    chown -h "$OWNER:$OWNER" "$T/cur/src/b.c"
    : >"$T/ids"
    chmod 666 "$T/ids"
    tool asuser "id -u >>$T/ids; exec diff \"\$1\" \"\$2\""
    SUP="$T/baseline.sup"
}

# probe_tool: the diff tool "probe $T/probe <old> <new>": whoever runs it
# notes in $T/probe what it holds of the run's, then diffs old and new:
#   pwd      its current directory
#   fds      the descriptors a program it starts inherits
#   env      its environment as /proc shows it to its owner, sorted
#   session  "own" where it leads a session of its own, and its terminal
#            (0: none)
#   tty      whether it could open /dev/tty; where it could, it pushed the
#            line "echo PUSHED" into that terminal's input (TIOCSTI)
probe_tool() {
    mkdir -m 777 "$T/probe"
    tool probe "$(
        cat <<'EOF'
P=$1
shift
pwd -P >"$P/pwd"
perl -e 'opendir(my $d, "/proc/self/fd") or die; my $own = fileno $d;
    print join(" ", sort { $a <=> $b } grep { /^\d+$/ && $_ != $own } readdir $d), "\n"' >"$P/fds"
tr '\0' '\n' </proc/$$/environ | LC_ALL=C sort >"$P/env"
read -r pid comm state ppid group session terminal rest </proc/$$/stat
[ "$session" = $$ ] && session=own || session=shared
echo "session $session, terminal $terminal" >"$P/session"
if (: </dev/tty) 2>/dev/null; then
    echo opened >"$P/tty"
    perl -e 'open(my $t, "+<", "/dev/tty") or exit 1; ioctl($t, 0x5412, $_) or exit 1 for split //, "echo PUSHED\n"'
else
    echo none >"$P/tty"
fi
exec diff "$1" "$2"
EOF
    )"
}

# expected_env <uid>: the environment of a diff run as uid, sorted: HOME,
# USER, LOGNAME and SHELL from the password database (none for a user it
# does not know, no SHELL where it names none), and the run's PATH, LANG,
# LC_* and TZ.
expected_env() {
    local entry name home shell
    entry=$(getent passwd "$1")
    {
        if [ -n "$entry" ]; then
            IFS=: read -r name _ _ _ _ home shell <<<"$entry"
            printf 'HOME=%s\nLOGNAME=%s\nUSER=%s\n' "$home" "$name" "$name"
            [ -z "$shell" ] || printf 'SHELL=%s\n' "$shell"
        fi
        env | grep -E '^(PATH|LANG|LC_[A-Z_]*|TZ)='
    } | LC_ALL=C sort
}

# owners_files <uid>: a message file of user uid whose diagnostics name a.c
# and c.c (a copy of a.c), both readable by all; every run of it diffs
# twice as that user.
owners_files() {
    cp "$T/cur/src/a.c" "$T/cur/src/c.c"
    chmod 644 "$T/cur/src/c.c"
    make_sup "$SUP" </dev/null
    err_new "$T/out/a.c.err"
    err_diag "$T/out/a.c.err" "$T/cur/src/a.c" 1 1 1
    err_diag "$T/out/a.c.err" "$T/cur/src/c.c" 1 1 1
    chown -R "$1:$1" "$T/out"
}

# run_in_terminal <args...>: run_vantrel on a terminal of its own (through
# script(1), which forwards no input to it: its input is a FIFO that no one
# writes); a line then waiting to be read on that terminal lands in
# $T/pushed.
run_in_terminal() {
    {
        echo '#!/bin/bash'
        printf '%q ' "$VANTREL" ZXC "$@"
        printf '>%q 2>%q\n' "$T/stdout" "$T/stderr"
        printf 'echo $? >%q\n' "$T/rc"
        printf 'if read -r -t 0 </dev/tty; then IFS= read -r line </dev/tty; echo "$line" >%q; fi\n' "$T/pushed"
    } >"$T/tools/terminal"
    chmod +x "$T/tools/terminal"
    mkfifo "$T/no-input"
    script -qec "$T/tools/terminal" /dev/null 0<>"$T/no-input" >"$T/terminal-output"
    rc=$(cat "$T/rc")
}

SUITE_owner() {
    local row what owner name base expected reason
    local as_owner="(as user $OWNER, the owner of the message file)"
    # <whose message file>|<the name its diagnostic gives>|<baselined copy>|
    # <mapped or failed>|<why it has no digest>
    local rows=(
        "the owner's, naming a file she may read|$OWNER|cur/src/a.c|base/src/a.c|mapped|"
        "the owner's, naming root's file directly|$OWNER|rootonly/secret.c|base/secret.c|failed|Permission denied $as_owner"
        "the owner's, naming root's file through her link|$OWNER|cur/src/b.c|base/secret.c|failed|a symbolic link leads to it that its owner may not follow there $as_owner"
        "root's, naming root's file|0|rootonly/secret.c|base/secret.c|mapped|"
    )
    for row in "${rows[@]}"; do
        IFS='|' read -r what owner name base expected reason <<<"$row"
        TEST "a message file of $what: diffed as its owner, $expected"
        { reg 1 T "$T/$name"; sup 1 0 4 1 14; } | make_sup "$SUP"
        err_new "$T/out/a.c.err"
        err_diag "$T/out/a.c.err" "$T/$name" 1 1 1
        chown -R "$owner:$owner" "$T/out"
        A_ERR=$(file_hex "$T/out/a.c.err")
        run_vantrel -sf "$SUP" -sdt "$T/tools/asuser $T/$base %BF" -po baseline::log=- "$T/cur/src/a.c"
        expect_rc 0
        expect_file "$T/ids" "$owner
"
        exp_section
        if [ "$expected" = mapped ]; then
            exp_sup "$T/$name" 3 1 14
            expect_contains "$T/out/patch.xml" "<FILE name=\"$T/$name\">"
        else
            exp_sup "$T/$name" 4 1 14
            expect_contains "$T/stdout" " : Error : unable to generate hash for $T/$name"
            expect_contains "$T/stdout" " : Reason : $reason"
            expect_contains "$T/stdout" " : ERROR : tandor failed, baselined lines kept for $T/$name"
            expect_not_contains "$T/stdout" TOPSECRET
            expect_not_contains "$T/out/patch.xml" secret
            expect_not_contains "$T/out/patch.xml" b.c
        fi
        expect_appended "$T/out/a.c.err" "$A_ERR"
    done
    TEST "the owner's diff, in a run on a terminal: a session of its own without a terminal; nothing it pushes is read"
    if ! command -v script >/dev/null; then
        skip "needs script(1) to give the run a terminal"
    elif ! command -v perl >/dev/null; then
        skip "needs perl to list descriptors and push input"
    else
        probe_tool
        owners_files "$OWNER"
        run_in_terminal -sf "$SUP" -sdt "$T/tools/probe $T/probe $T/base/src/a.c %BF" "$T/cur/src/a.c"
        expect_rc 0
        expect_file "$T/probe/tty" "none
"
        expect_file "$T/probe/session" "session own, terminal 0
"
        expect_missing "$T/pushed"
    fi

    # In a session of its own, her diff still takes along what it starts.
    TEST "the owner's diff leaves processes in its group and in a session of their own: they end with it"
    owners_files "$OWNER"
    mkdir -m 777 "$T/left"
    tool leaves "sleep 300 </dev/null >/dev/null 2>&1 & echo \$! >$T/left/group.pid
setsid sleep 300 </dev/null >/dev/null 2>&1 & echo \$! >$T/left/session.pid
exec diff \"\$1\" \"\$2\""
    run_vantrel -sf "$SUP" -sdt "$T/tools/leaves $T/base/src/a.c %BF" "$T/cur/src/a.c"
    expect_rc 0
    for left in group session; do
        [ -s "$T/left/$left.pid" ] || test_failed "the diff started nothing in its $left"
        ended "$T/left/$left.pid" || test_failed "what the diff left in its $left outlived the run"
    done

    # <what>|<whose message file>|<where root runs vantrel>|<the diff
    # program>|<the diff's directory, or "fails">
    local user where program dir
    rows=(
        "a user the password database does not know, in a directory she may enter|$OWNER|work|absolute|work"
        "a user the password database knows, in a directory he may enter|65534|work|absolute|work"
        "a user in a directory reached through one she may not search|$OWNER|locked|absolute|/"
        "the same, with the diff program named relative to that directory|$OWNER|locked|relative|fails"
    )
    for row in "${rows[@]}"; do
        IFS='|' read -r what user where program dir <<<"$row"
        TEST "the diff of $what: nothing of root's run but its PATH and locale"
        if ! command -v perl >/dev/null; then
            skip "needs perl to list descriptors"
            continue
        fi
        probe_tool
        owners_files "$user"
        # The run's directory: $T/work, or one under a directory of root's
        # alone, that the owner can neither reach nor see into.
        mkdir -p "$T/locked/in/bin"
        chmod 700 "$T/locked"
        cp "$T/tools/probe" "$T/locked/in/bin/probe"
        echo TOPSECRET >"$T/locked/in/notes"
        [ "$where" = locked ] && cd "$T/locked/in"
        [ "$dir" = work ] && dir=$T/work
        local diff="$T/tools/probe"
        [ "$program" = relative ] && diff=bin/probe
        # The run holds a descriptor of root's file, and an environment the
        # owner is not to see.
        SECRET=root-only LANG=C.UTF-8 LC_MESSAGES=C TZ=UTC \
            run_vantrel -sf "$SUP" -sdt "$diff $T/probe $T/base/src/a.c %BF" -po baseline::log=- "$T/cur/src/a.c" \
            9<"$T/rootonly/secret.c"
        expect_rc 0
        local warning="Warning : tandor runs in / for user $user, who cannot enter $T/locked/in"
        if [ "$where" = locked ]; then
            [ "$(grep -cF -- " : $warning" "$T/stdout")" = 1 ] || test_failed "the log does not say once: $warning"
        else
            expect_not_contains "$T/stdout" "Warning : tandor runs in /"
        fi
        if [ "$dir" = fails ]; then
            expect_log_pair "$T/stdout" "ERROR : tandor failed to start" "Reason : No such file or directory"
            expect_missing "$T/probe/pwd"
            continue
        fi
        expect_file "$T/probe/pwd" "$dir
"
        expect_file "$T/probe/fds" "0 1 2
"
        SECRET=root-only LANG=C.UTF-8 LC_MESSAGES=C TZ=UTC expected_env "$user" >"$T/expected-env"
        expect_file "$T/probe/env" "$(cat "$T/expected-env")
"
        expect_not_contains "$T/stdout" TOPSECRET
    done
}
