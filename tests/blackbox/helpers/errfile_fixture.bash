# Helpers of the black-box suites: two sources, a.c registered and b.c, and
# a run over both.

# a.c, not registered, and b.c, registered with one suppression, whose good
# message file shows that the run went on.
setup_errfiles() {
    lines a 3 >"$T/cur/src/a.c"
    lines a 3 >"$T/base/src/a.c"
    registered_file B b.c 2:1:77
}

# run_both: runs a.c then b.c with the log on standard output; b.c must gain
# its section whatever became of a.c.
run_both() {
    run_vantrel -sop "$T/cur" -sf "$SUP" -sdt "$(gnu_diff)" -po baseline::log=- "$T/cur/src/a.c" "$T/cur/src/b.c"
    expect_rc 0
    exp_section
    exp_sup "$T/cur/src/b.c" 2 1 77
    expect_appended "$T/out/b.c.err" "$B_ERR"
}
