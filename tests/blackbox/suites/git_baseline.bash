# A baseline kept as a tag in git: examples/git-baseline-diff.sh as the diff
# command, given exactly as the README gives it, against a repository the
# test makes, with the tag as each file's ident. Where the wrapper cannot
# give the tagged version, the diff fails (logged) and the suppressions keep
# their baselined lines; no name is ever run as shell code.

GIT_BASELINE_DIFF=$(cd "$HERE/../../examples" && pwd)/git-baseline-diff.sh

# wrapper_line <repository>: the README's diff command for that repository.
wrapper_line() {
    printf '%s' "$GIT_BASELINE_DIFF $1 %BT %BB %BF"
}

SUITE_git_baseline_PROBE() {
    command -v git >/dev/null || echo "git is not installed"
}

# Every test: git reads no configuration of this machine's and no
# repository but those it is told of.
SUITE_git_baseline_SETUP() {
    # shellcheck disable=SC2046
    unset $(git rev-parse --local-env-vars) GIT_CONFIG_GLOBAL
    export GIT_CONFIG_NOSYSTEM=1 XDG_CONFIG_HOME="$T/home/.config" GIT_CEILING_DIRECTORIES="$T"
}

# git_test <description> <body>: a test that runs its body.
git_test() {
    TEST "$1"
    "$2"
}

# git_in <repository> <git arguments...>: git there, quietly, with an
# identity of its own.
git_in() {
    git -C "$1" -c user.name=Vantrel -c user.email=vantrel@example.invalid "${@:2}" >/dev/null ||
        test_failed "git ${*:2} failed in $1"
}

# new_repo <dir>: an empty repository.
new_repo() {
    mkdir -p "$1"
    git_in "$1" -c init.defaultBranch=main init -q
}

# commit_all <repository> <message>
commit_all() {
    git_in "$1" add -A
    git_in "$1" commit -q -m "$2"
}

# exp_sups <file> <line now>:<baselined line>...: the records of
# suppressions registered by sups_on, at the lines they stand on now.
exp_sups() {
    local file=$1 pair
    shift
    for pair in "$@"; do
        exp_sup "$file" "${pair%:*}" 1 "${pair#*:}"
    done
}

# sups_on <primary> <ident> <key> <line>...: the registration and a
# suppression on each line, numbered by that line.
sups_on() {
    local primary=$1 ident=$2 key=$3 line
    shift 3
    reg "$primary" "$ident" "$key"
    for line in "$@"; do sup "$primary" 0 "$line" 1 "$line"; done
}

# registered <ident> <key prefix> <lines> <name>...: each name registered
# as the prefix and the name, with the ident and a suppression on each of
# the lines.
registered() {
    local ident=$1 prefix=$2 lines=$3 primary=1 name
    shift 3
    for name in "$@"; do
        # shellcheck disable=SC2086
        sups_on $primary "$ident" "$prefix$name" $lines
        primary=$((primary + 1))
    done
}

# err_for <output dir> <file>: a message file for that source there.
err_for() {
    err_new "$1/${2##*/}.err"
    err_diag "$1/${2##*/}.err" "$2" 1 1 1
}

# log_lines <log>: the log's lines without their times. The diff command's
# standard error, quoted in it, may span lines that have none.
log_lines() {
    sed -E $'s#^[0-9]{2}:[0-9]{2}:[0-9]{2}\\.[0-9]{3} [0-9]{2}/[0-9]{2}/[0-9]{4}\t : ##' "$1"
}

# expect_diffs <log> <count>: the run started that many diff commands.
expect_diffs() {
    local count
    count=$(log_lines "$1" | grep '^diff ' | grep -vc '^diff command :')
    [ "$count" = "$2" ] || test_failed "$1 shows $count diff commands, expected $2"
}

# expect_no_failed_diff <log>
expect_no_failed_diff() {
    expect_not_contains "$1" "tandor"
}

# expect_failed_diff <log> <file>: the log says the file's diff failed.
expect_failed_diff() {
    log_lines "$1" | grep -qxF -- "ERROR : tandor failed, baselined lines kept for $2" ||
        test_failed "$1 lacks the failed diff of $2"
}

# The files of the main road, their baselined and current lines: one gains
# lines (at the top and inside), one loses some, one has two lines changed
# into one, one has CRLF line ends by its attributes.
write_road_base() {
    lines i 8 >"$1/insert.c"
    lines d 8 >"$1/delete.c"
    lines c 8 >"$1/change.c"
    lines r 8 | sed 's/$/\r/' >"$1/crlf.c"
}

write_road_current() {
    { echo new0; lines i 3; echo new4; echo new5; lines i 8 | tail -n 5; } >"$1/insert.c"
    { echo d1; lines d 6 | tail -n 3; echo d8; } >"$1/delete.c"
    { lines c 3; echo changed; lines c 8 | tail -n 3; } >"$1/change.c"
    { echo r1; echo added; lines r 8 | tail -n 7; } | sed 's/$/\r/' >"$1/crlf.c"
}

road() {
    local repo="$T/repo" name
    new_repo "$repo"
    mkdir "$repo/src" "$T/export"
    printf '/src/crlf.c text eol=crlf\n' >"$repo/.gitattributes"
    write_road_base "$repo/src"
    commit_all "$repo" "baseline"
    git_in "$repo" tag -a -m "the baseline" v1.0
    # Part of the work is committed since, part is only in the work tree.
    write_road_current "$repo/src"
    git_in "$repo" add src/insert.c src/delete.c
    git_in "$repo" commit -q -m "work"
    local files=("$repo"/src/{insert,delete,change,crlf}.c) SUP="$T/baseline.sup"
    registered v1.0 '$ROOTPATH/src/' "1 2 3 4 5 6 7 8 9" insert.c delete.c change.c crlf.c | make_sup "$SUP"
    mkdir "$T/fresh" "$T/exported"
    for name in "${files[@]}"; do err_for "$T/fresh" "$name"; done
    cp "$T/fresh"/*.err "$T/out/"
    cp "$T/fresh"/*.err "$T/exported/"

    run_vantrel -sf "$SUP" -sop "$repo" -sdt "$(wrapper_line "$repo")" -po "baseline::log=$T/log" "${files[@]}"
    expect_rc 0
    expect_diffs "$T/log" 4
    expect_no_failed_diff "$T/log"

    # The same run with the tagged tree exported and GNU diff.
    git -C "$repo" archive v1.0 | tar -x -C "$T/export" || test_failed "cannot export v1.0"
    run_vantrel -op "$T/exported" -sf "$SUP" -sop "$repo" -sdt "diff $T/export/%BB %BF" \
        -po "baseline::log=$T/exported.log" "${files[@]}"
    expect_rc 0
    expect_no_failed_diff "$T/exported.log"
    for name in "${files[@]}"; do
        name=${name##*/}.err
        cmp -s "$T/out/$name" "$T/exported/$name" ||
            test_failed "$name differs from the run on the exported tree"
    done
    # Not a run that kept every line: insert.c's line 1 is line 2 now.
    exp_section
    exp_sups "${files[0]}" 2:1 3:2 4:3 7:4 8:5 9:6 10:7 11:8 12:9
    expect_appended "$T/out/insert.c.err" "$(file_hex "$T/fresh/insert.c.err")"

    # A second run diffs nothing: the mappings come from patch.xml.
    cp "$T/fresh"/*.err "$T/out/"
    run_vantrel -sf "$SUP" -sop "$repo" -sdt "$(wrapper_line "$repo")" -po "baseline::log=$T/log" "${files[@]}"
    expect_rc 0
    expect_diffs "$T/log" 0
    for name in "${files[@]}"; do
        name=${name##*/}.err
        cmp -s "$T/out/$name" "$T/exported/$name" || test_failed "$name differs on the second run"
    done
}

# The a.c of the tests below: 5 lines, line 2 deleted since the baseline;
# its suppressions on lines 1, 2 and 4 go to 1 and 3.
write_a_base() {
    lines a 5 >"$1"
}

write_a_current() {
    { echo a1; lines a 5 | tail -n 3; } >"$1"
}

inner_root() {
    local repo="$T/repo" root="$T/repo/proj"
    new_repo "$repo"
    mkdir -p "$root/src" "$repo/src"
    write_a_base "$root/src/a.c"
    # The same name under the repository's top, as proj/src/a.c is now: a
    # lookup from the top would find no change.
    write_a_current "$repo/src/a.c"
    commit_all "$repo" "baseline"
    git_in "$repo" tag -a -m "the baseline" v1.0
    write_a_current "$root/src/a.c"
    local A="$root/src/a.c"
    sups_on 1 v1.0 '$ROOTPATH/src/a.c' 1 2 4 | make_sup "$T/baseline.sup"
    err_for "$T/out" "$A"
    local before
    before=$(file_hex "$T/out/a.c.err")
    # Run as from a hook of another repository, which git finds through
    # the environment: the wrapper still reads the one it is given.
    new_repo "$T/other"
    GIT_DIR="$T/other/.git" GIT_WORK_TREE="$T/other" \
        run_vantrel -sf "$T/baseline.sup" -sop "$root" -sdt "$(wrapper_line "$root")" -po "baseline::log=$T/log" "$A"
    expect_rc 0
    expect_no_failed_diff "$T/log"
    exp_section
    exp_sups "$A" 1:1 3:4
    expect_appended "$T/out/a.c.err" "$before"
}

no_tagged_version() {
    local repo="$T/repo" name
    new_repo "$repo"
    mkdir -p "$repo/src/folder.c"
    write_a_base "$repo/src/wrong_ident.c"
    write_a_base "$repo/src/no_ident.c"
    write_a_base "$repo/src/folder.c/inner.h"
    commit_all "$repo" "baseline"
    git_in "$repo" tag -a -m "the baseline" v1.0
    # Each is a file whose version at its ident cannot be had: added since,
    # registered with an ident that names nothing or with none, or a
    # folder at the tag.
    write_a_current "$repo/src/added.c"
    write_a_current "$repo/src/wrong_ident.c"
    write_a_current "$repo/src/no_ident.c"
    git_in "$repo" rm -q -r src/folder.c
    write_a_current "$repo/src/folder.c"
    commit_all "$repo" "work"
    local files=("$repo"/src/{added,wrong_ident,no_ident,folder}.c)
    {
        sups_on 1 v1.0 '$ROOTPATH/src/added.c' 1 2 4
        sups_on 2 v9.9 '$ROOTPATH/src/wrong_ident.c' 1 2 4
        sups_on 3 '' '$ROOTPATH/src/no_ident.c' 1 2 4
        sups_on 4 v1.0 '$ROOTPATH/src/folder.c' 1 2 4
    } | make_sup "$T/baseline.sup"
    mkdir "$T/fresh"
    for name in "${files[@]}"; do err_for "$T/fresh" "$name"; done
    # Told of the repository, then of a folder that is none: every diff
    # fails.
    local where
    for where in "$repo" "$T/tools"; do
        cp "$T/fresh"/*.err "$T/out/"
        run_vantrel -sf "$T/baseline.sup" -sop "$repo" -sdt "$(wrapper_line "$where")" \
            -po "baseline::log=$T/log" "${files[@]}"
        expect_rc 0
        for name in "${files[@]}"; do
            expect_failed_diff "$T/log" "$name"
            exp_section
            exp_sups "$name" 1:1 2:2 4:4
            expect_appended "$T/out/${name##*/}.err" "$(file_hex "$T/fresh/${name##*/}.err")"
        done
    done
}

# Names that a shell would split, unquote or run, one that looks like an
# option, a tab and UTF-8: each is one argument all the way to git and diff.
odd_names() {
    local repo="$T/repo" name
    local names=("blank name.c" "single'quote.c" 'double"quote.c' 'dollar$(touch ran).c'
        'back`touch ran`.c' 'semi;touch ran;.c' "-dash.c" $'tab\there.c' "grüße.c")
    new_repo "$repo"
    for name in "${names[@]}"; do write_a_base "$repo/$name"; done
    commit_all "$repo" "baseline"
    git_in "$repo" tag -a -m "the baseline" v1.0
    local files=()
    for name in "${names[@]}"; do
        write_a_current "$repo/$name"
        files+=("$repo/$name")
    done
    registered v1.0 '$ROOTPATH/' "1 2 4" "${names[@]}" | make_sup "$T/baseline.sup"
    for name in "${files[@]}"; do err_for "$T/out" "$name"; done
    mkdir "$T/fresh"
    cp "$T/out"/*.err "$T/fresh/"
    run_vantrel -sf "$T/baseline.sup" -sop "$repo" -sdt "$(wrapper_line "$repo")" -po "baseline::log=$T/log" "${files[@]}"
    expect_rc 0
    expect_no_failed_diff "$T/log"
    for name in "${files[@]}"; do
        exp_section
        exp_sups "$name" 1:1 3:4
        expect_appended "$T/out/${name##*/}.err" "$(file_hex "$T/fresh/${name##*/}.err")"
    done
    local ran
    ran=$(find "$T" -name ran)
    [ -z "$ran" ] || test_failed "a name ran as a command: $ran"
}

# A NUL byte makes diff call a file binary and print only that the two
# differ, which reads as no change: compared as text, its lines map.
nul_byte() {
    local repo="$T/repo"
    new_repo "$repo"
    printf 'n1\nn2\0x\nn3\nn4\n' >"$repo/nul.c"
    commit_all "$repo" "baseline"
    git_in "$repo" tag -a -m "the baseline" v1.0
    printf 'n2\0x\nn3\nn4\n' >"$repo/nul.c"
    local N="$repo/nul.c"
    sups_on 1 v1.0 '$ROOTPATH/nul.c' 2 3 4 | make_sup "$T/baseline.sup"
    err_for "$T/out" "$N"
    local before
    before=$(file_hex "$T/out/nul.c.err")
    run_vantrel -sf "$T/baseline.sup" -sop "$repo" -sdt "$(wrapper_line "$repo")" "$N"
    expect_rc 0
    exp_section
    exp_sups "$N" 1:2 2:3 3:4
    expect_appended "$T/out/nul.c.err" "$before"
}

# The set-ups of read_back, below: each gives the repository, whose a.c
# is at v1.0 and edited since, what git converts when it reads a.c back.

# CRLF line ends asked for after a checkout with LF ends: git status says
# the file is as stored, a checkout now would have CRLF in every line.
autocrlf_after_checkout() {
    git_in "$1" config core.autocrlf true
}

# The other way round: checked out with CRLF while core.autocrlf was on,
# turned off since, the file reads back with its CRs.
autocrlf_off_after_checkout() {
    sed -i 's/$/\r/' "$1/a.c"
    git_in "$1" config core.autocrlf false
}

# A clean filter that keeps the lines: the work tree's line 3 is longer
# than the form git stores.
filter_keeping_lines() {
    git_in "$1" config filter.stamp.clean "sed 's/^a3 .*/a3/'"
    printf 'a.c filter=stamp\n' >"$1/.gitattributes"
    { echo a1; echo "a3 stamped"; lines a 5 | tail -n 2; } >"$1/a.c"
}

# A clean filter that drops a line: no line of the stored form can be
# placed in the file.
filter_dropping_a_line() {
    git_in "$1" config filter.strip.clean "sed '/^dropped/d'"
    printf 'a.c filter=strip\n' >"$1/.gitattributes"
    echo dropped >>"$1/a.c"
}

# A file stored with CRLF, text=auto since: git status keeps its CRs,
# which git hash-object, reading no index, takes out.
stored_crlf_text_auto() {
    lines a 5 | sed 's/$/\r/' >"$1/a.c"
    git_in "$1" add a.c
    git_in "$1" commit -q -m "CRLF"
    git_in "$1" tag -f -a -m "the baseline" v1.0
    printf '* text=auto\n' >"$1/.gitattributes"
    commit_all "$1" "text=auto"
    { echo a1; lines a 5 | tail -n 3; } | sed 's/$/\r/' >"$1/a.c"
}

# Another user's repository, whose configuration runs a command of hers
# on every read of a.c: git refuses it, and so nothing of hers runs.
another_users_repository() {
    git_in "$1" config filter.hers.clean "touch $T/ran; cat"
    printf 'a.c filter=hers\n' >"$1/.gitattributes"
    chown -R 4242:4242 "$1"
}

# read_back <set-up> <outcome>: a.c of 5 lines at v1.0, line 2 deleted
# since, then what the set-up does to the repository; suppressions on lines
# 1 to 4 are then "mapped" (to the lines of the deletion) or "failed" (a
# failed diff, the baselined lines kept).
read_back() {
    local setup=$1 outcome=$2 repo="$T/$1" A="$T/$1/a.c" out="$T/$1.out" before
    new_repo "$repo"
    write_a_base "$A"
    commit_all "$repo" "baseline"
    git_in "$repo" tag -a -m "the baseline" v1.0
    write_a_current "$A"
    "$setup" "$repo"
    sups_on 1 v1.0 '$ROOTPATH/a.c' 1 2 3 4 | make_sup "$T/$setup.sup"
    mkdir "$out"
    err_for "$out" "$A"
    before=$(file_hex "$out/a.c.err")
    run_vantrel -op "$out" -sf "$T/$setup.sup" -sop "$repo" -sdt "$(wrapper_line "$repo")" \
        -po "baseline::log=$T/$setup.log" "$A"
    expect_rc 0
    exp_section
    if [ "$outcome" = mapped ]; then
        expect_no_failed_diff "$T/$setup.log"
        exp_sups "$A" 1:1 2:3 3:4
    else
        expect_failed_diff "$T/$setup.log" "$A"
        exp_sups "$A" 1:1 2:2 3:3 4:4
    fi
    expect_appended "$out/a.c.err" "$before"
}

as_git_reads_it() {
    local rows=(
        "autocrlf_after_checkout mapped"
        "autocrlf_off_after_checkout mapped"
        "filter_keeping_lines mapped"
        "filter_dropping_a_line failed"
        "stored_crlf_text_auto mapped"
    )
    local row
    for row in "${rows[@]}"; do
        # shellcheck disable=SC2086
        read_back $row
    done
}

another_users_filter() {
    if [ "$(id -u)" != 0 ]; then
        skip "needs root to give a repository to another user"
        return
    fi
    read_back another_users_repository failed
    expect_missing "$T/ran"
}

SUITE_git_baseline() {
    git_test "lines inserted, deleted, changed, CRLF: as with the tagged tree exported; a second run diffs nothing" road
    git_test "-sop a folder inside the repository: the folder's file at the tag" inner_root
    git_test "no version at the ident (added since, unknown or no ident, a folder), no repository: failed, lines kept" no_tagged_version
    git_test "names with blanks, quotes, \$(...), backquotes, ;, a leading -, a tab, UTF-8: mapped, nothing run" odd_names
    git_test "a file with a NUL byte is compared as text" nul_byte
    git_test "the file as git reads it back: line-end setting changed either way, clean filters, text=auto" as_git_reads_it
    git_test "another user's repository: git refuses it, her filter never runs: failed, lines kept" another_users_filter
}
