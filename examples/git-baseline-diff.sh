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
# Exit status: 0 when the two are the same, 1 when they differ, and 2 with
# nothing on standard output and the reason on standard error when there is
# no such version (no IDENT, an unknown one, no PATH in it, REPOSITORY no
# repository) or diff fails. vantrel logs that as a failed diff and keeps
# the baselined lines: a diff against nothing would instead move every
# suppression past the end of the file.
#
# Every value stays an argument of its own: none is ever part of a script's
# text, and none is taken for an option of git or diff.

set -u
me=${0##*/}

fail() {
    printf '%s: %s\n' "$me" "$*" >&2
    exit 2
}

[ $# -eq 4 ] || fail "usage: $me REPOSITORY IDENT PATH FILE"
repo=$1 ident=$2 path=$3 file=$4

# git -C "" would work in the current directory.
[ -n "$repo" ] || fail "no repository given"
# The baseline records no ident for a file it does not register.
[ -n "$ident" ] || fail "no revision given for $path"
[ -n "$path" ] || fail "no path given"
# diff would compare with a file of that directory instead.
[ ! -d "$file" ] || fail "$file is a directory"
# diff reads "-" as standard input, whatever comes before it.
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

old='' out=''
trap 'rm -f "$old" "$out"' EXIT
trap 'exit 129' HUP
trap 'exit 130' INT
trap 'exit 143' TERM
old=$(mktemp) || fail "no temporary file"
out=$(mktemp) || fail "no temporary file"
case $old in /*) ;; *) old=./$old ;; esac

# git's exit status is checked before anything is compared: a pipe into
# diff would compare FILE with nothing when git fails. The version is
# converted as a checkout converts it (line ends, filters), so that it
# compares with the file as it stands in the work tree.
git -C "$repo" cat-file --filters "$object" >"$old" || fail "cannot read $prefix$path at $ident"

# As text: for a file with a NUL byte diff would print only that the two
# differ, which reads as no change at all. The output is held back until
# diff has ended well, so that a failed diff prints nothing.
diff -a -- "$old" "$file" >"$out"
status=$?
[ "$status" -le 1 ] || fail "diff failed on $4"
cat -- "$out" || fail "cannot pass diff's output on"
exit "$status"
