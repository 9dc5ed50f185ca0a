# A run of root's over a message file that another user owns reads and
# diffs the files its diagnostics name as that user: a file the owner may
# not read has no digest (logged with the reason) and its diff, run as the
# owner, fails; nothing of it reaches the log or patch.xml. Root's runs over
# root's files are as they were. The tests need root and are counted as
# skipped without it.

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
}
