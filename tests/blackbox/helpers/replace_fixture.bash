# Helpers of the black-box suites: one registered a.c with its message file,
# runs of vantrel on it (as another user too), and the entries of the output
# directory.

# One registered file a.c with one suppression and its message file; EXP
# the section a run appends to it.
setup_replace() {
    registered_file A a.c 2:1:77
    exp_section
    exp_sup "$T/cur/src/a.c" 2 1 77
}

run_a() {
    run_a_as
}

# run_a_as <command prefix>...: the same run through the prefix (setpriv).
run_a_as() {
    "$@" "$VANTREL" ZXC -sop "$T/cur" -sf "$SUP" -sdt "$(gnu_diff)" -po baseline::log=- "$T/cur/src/a.c" \
        >"$T/stdout" 2>"$T/stderr"
    rc=$?
}

# expect_entries <dir> <name>...: the directory holds exactly these names.
expect_entries() {
    local dir=$1 got
    shift
    got=$(ls -A "$dir" | tr '\n' ' ')
    [ "$got" = "$* " ] || test_failed "$dir holds: $got; expected: $*"
}
