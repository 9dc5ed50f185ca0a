#!/bin/sh
# git-baseline-diff.sh REPOSITORY IDENT PATH FILE
#
# Compares PATH as it was at revision IDENT of the git repository REPOSITORY
# with FILE, in GNU diff's normal output. REPOSITORY is the repository's top
# or a folder inside it, and PATH is relative to that folder. As vantrel's
# diff command, with -sop naming the same folder:
#
#   -sdt "/home/me/bin/git-baseline-diff.sh /home/me/proj %BT %BB %BF"
#
# It compares what git compares (git status, git diff IDENT): the version
# stored at IDENT with FILE as git reads it back, converted to the form git
# stores by the settings and attributes in force now (line ends, the
# "ident" attribute, a clean filter). A checkout of IDENT made now would
# instead differ from FILE in every line where a line-end setting
# (core.autocrlf) changed after FILE was checked out. One thing git counts
# is left out: a CR before a line's end, so that no such setting, changed
# either way, moves a line (a file checked out with CRLF while
# core.autocrlf was on reads back with its CRs once it is off); a line
# whose end alone changed holds the same code.
#
# The change commands number FILE's own lines, where the analyser saw
# them. Converting line ends or idents keeps every line where it was, so
# the stored form's numbers are FILE's wherever the two have as many
# lines; where a filter (or an encoding) made the counts differ, the diff
# fails rather than place suppressions on the wrong lines.
#
# Filter commands: to read FILE as git does, the script runs the clean
# filter that the repository's configuration names for PATH
# (filter.<driver>.clean or .process), as every git status in that work
# tree does; it runs no smudge filter and no textconv. git refuses a
# repository that another user owns unless whoever runs it has declared it
# safe (safe.directory), so such a command runs only where git would run it
# for that user anyway. The script writes nothing into the repository:
# FILE's stored form goes to an object store of its own in a temporary
# folder.
#
# Exit status: 0 when no line differs, 1 when some do, and 2 with
# nothing on standard output and the reason on standard error when there is
# no such version (no IDENT, an unknown one, no PATH in it, REPOSITORY no
# repository), git cannot read FILE, a filter changed its count of lines, or
# diff fails. vantrel logs that as a failed diff and keeps the baselined
# lines: a diff against nothing would instead move every suppression past
# the end of the file.
#
# Every value stays an argument of its own: none is ever part of a script's
# text, and none is taken for an option of git or diff.

set -u
me=${0##*/}

fail() {
    printf '%s: %s\n' "$me" "$*" >&2
    exit 2
}

# line_count FILE: the lines diff counts in FILE, a last one without a line
# end among them.
line_count() {
    count=$(wc -l <"$1") || return 1
    if [ -s "$1" ] && [ "$(tail -c 1 -- "$1" | wc -l)" -eq 0 ]; then
        count=$((count + 1))
    fi
    echo $((count))
}

[ $# -eq 4 ] || fail "usage: $me REPOSITORY IDENT PATH FILE"
repo=$1 ident=$2 path=$3 file=$4

# git -C "" would work in the current directory.
[ -n "$repo" ] || fail "no repository given"
# The baseline records no ident for a file it does not register.
[ -n "$ident" ] || fail "no revision given for $path"
[ -n "$path" ] || fail "no path given"
[ ! -d "$file" ] || fail "$file is a directory"
# tail reads "-" as standard input, whatever comes before it.
case $file in /*) ;; *) file=./$file ;; esac

command -v git >/dev/null || fail "git not found"
command -v diff >/dev/null || fail "diff not found"

# The repository is REPOSITORY, whatever GIT_DIR and its kin say around us.
# shellcheck disable=SC2046
unset $(git rev-parse --local-env-vars)

# Revisions name paths from the repository's top.
prefix=$(git -C "$repo" rev-parse --show-prefix) || fail "$repo is no git repository"
tree=$(git -C "$repo" rev-parse --verify --quiet --end-of-options "$ident^{tree}") ||
    fail "no revision $ident in $repo"
object=$tree:$prefix$path
type=$(git -C "$repo" cat-file -t "$object") || fail "no $prefix$path at $ident"
# cat-file would print a tree's listing as readily as a file.
[ "$type" = blob ] || fail "$prefix$path at $ident is a $type, not a file"

tmp=''
trap 'rm -rf "$tmp"' EXIT
trap 'exit 129' HUP
trap 'exit 130' INT
trap 'exit 143' TERM
tmp=$(mktemp -d) || fail "no temporary folder"
case $tmp in /*) ;; *) tmp=$PWD/$tmp ;; esac

# git's exit status is checked before anything is compared: a pipe into
# diff would compare FILE with nothing when git fails.
git -C "$repo" cat-file blob "$object" >"$tmp/old" || fail "cannot read $prefix$path at $ident"

# FILE in the form git stores, read back through an object store of the
# script's own, so that nothing is written into the repository.
mkdir "$tmp/objects" || fail "no temporary object store"
# core.safecrlf only warns, or refuses, about line ends of a checkout to come.
stored=$(GIT_OBJECT_DIRECTORY=$tmp/objects git -C "$repo" -c core.safecrlf=false \
    hash-object -w --stdin --path="$path" <"$file") || fail "git cannot read $4"
GIT_OBJECT_DIRECTORY=$tmp/objects git -C "$repo" cat-file blob "$stored" >"$tmp/new" ||
    fail "git cannot read $4 back"

# The change commands number the lines of the stored form; they are FILE's
# only where each line stayed where it was.
[ "$(line_count "$tmp/new")" = "$(line_count "$file")" ] ||
    fail "$4 has another count of lines in the form git stores (a filter?)"

# As text: for a file with a NUL byte diff would print only that the two
# differ, which reads as no change at all. A CR before a line's end is
# not compared (see above). The output is held back until diff has ended
# well, so that a failed diff prints nothing.
diff -a --strip-trailing-cr -- "$tmp/old" "$tmp/new" >"$tmp/out"
status=$?
[ "$status" -le 1 ] || fail "diff failed on $4"
cat -- "$tmp/out" || fail "cannot pass diff's output on"
exit "$status"
