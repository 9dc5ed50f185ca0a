# Helpers of the black-box suites: the project and checks of the diffs
# suites: a registered a.c, its mapped and unmapped records, diff output of
# every size.

# a.c: 5 lines, line 2 deleted in the current version (2d1). Its baselined
# suppressions on lines 1, 2 and 4.
setup_diffs() {
    setup_named a.c
}

# setup_named <name> [<registered name> <ident>]: the a.c of setup_diffs
# under another name, registered under $ROOTPATH/src/<name> (or the name
# given) with the ident TAG_A (or the one given).
setup_named() {
    registered_file -lines 5 -lost 2 -ident "${3:-TAG_A}" -as "${2:-\$ROOTPATH/src/$1}" A "$1" 1:1:11 2:1:12 4:1:14
}

# The section when the diff worked, and when the file has no mapping.
exp_mapped() {
    exp_section
    exp_sup "$A" 1 1 11
    exp_sup "$A" 3 1 14
}
exp_unmapped() {
    exp_section
    exp_sup "$A" 1 1 11
    exp_sup "$A" 2 1 12
    exp_sup "$A" 4 1 14
}

# expect_diffed_again <section> <patch.xml text>: after a failed diff of a.c,
# a run with GNU diff diffs it again: its message file, as it now is, gains
# the section that the function named sets up, and patch.xml holds the text.
expect_diffed_again() {
    A_ERR=$(file_hex "$T/out/a.c.err")
    run_vantrel -sop "$T/cur" -sf "$SUP" -sdt "$(gnu_diff)" "$A"
    expect_rc 0
    "$1"
    expect_appended "$T/out/a.c.err" "$A_ERR"
    expect_contains "$T/out/patch.xml" "$2"
}

# stale_after_good_run: a good run puts a.c into patch.xml, and an edit of
# a.c and of its baselined copy makes that entry stale.
stale_after_good_run() {
    run_vantrel -sop "$T/cur" -sf "$SUP" -sdt "$(gnu_diff)" "$A"
    expect_contains "$T/out/patch.xml" "<PATCH>2d1</PATCH>"
    echo >>"$T/base/src/a.c"
    echo >>"$A"
    A_ERR=$(file_hex "$T/out/a.c.err")
}

# run_after_good_run <command>: one run of a.c with the log on standard
# output, after stale_after_good_run.
run_after_good_run() {
    stale_after_good_run
    run_vantrel -sop "$T/cur" -sf "$SUP" -sdt "$1" -po baseline::log=- "$A"
    expect_rc 0
}

# The largest output kept, in 2 GB of address space: mapped, cached and
# replayed from a patch.xml of 100 MB.
most_change_commands() {
    setup_diffs
    # 16 MiB of change commands with their line ends: 2d1 maps, the rest
    # repeat one mapping.
    tool most "echo \$1 >>$T/diffs; echo 2d1; yes 1a1 | head -c $((16 * 1024 * 1024 - 4))"
    run_vantrel_small -sop "$T/cur" -sf "$SUP" -sdt "$T/tools/most %BF" "$A"
    expect_rc 0
    expect_empty "$T/stderr"
    exp_mapped
    expect_appended "$T/out/a.c.err" "$A_ERR"
    expect_contains "$T/out/patch.xml" "      <PATCH>2d1</PATCH>
      <PATCH>1a1</PATCH>"
    A_ERR=$(file_hex "$T/out/a.c.err")
    run_vantrel_small -sop "$T/cur" -sf "$SUP" -sdt "$T/tools/most %BF" "$A"
    expect_rc 0
    expect_file "$T/diffs" "$A
"
    exp_mapped
    expect_appended "$T/out/a.c.err" "$A_ERR"
}

# unkept_output <what> <reason> <body>: a diff tool of that body, run after a
# good run, fails with "ERROR : tandor output <reason>": the baselined lines
# kept, the entry removed, the run within 2 GB.
unkept_output() {
    TEST "a diff that $1: a failed diff, logged; the run fits in 2 GB"
    setup_diffs
    run_vantrel -sop "$T/cur" -sf "$SUP" -sdt "$(gnu_diff)" "$A"
    echo >>"$T/base/src/a.c"
    echo >>"$A"
    A_ERR=$(file_hex "$T/out/a.c.err")
    tool unkept "$3"
    run_vantrel_small -sop "$T/cur" -sf "$SUP" -sdt "$T/tools/unkept" -po baseline::log=- "$A"
    expect_rc 0
    expect_empty "$T/stderr"
    expect_log_has "$T/stdout" "ERROR : tandor output $2"
    exp_unmapped
    expect_appended "$T/out/a.c.err" "$A_ERR"
    expect_not_contains "$T/out/patch.xml" "$A"
}
