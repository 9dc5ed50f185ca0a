# Helpers of the black-box suites: a.c, which lost its line 2 since the
# baseline, so that its one suppression, on line 3, moves to line 2.

# setup_lost_line: that a.c, registered with the ident TAG in
# $T/baseline.sup, and its message file in $T/out (its bytes in A_ERR).
setup_lost_line() {
    lines a 3 >"$T/base/src/a.c"
    { echo a1; echo a3; } >"$T/cur/src/a.c"
    A="$T/cur/src/a.c"
    { reg 1 TAG '$ROOTPATH/src/a.c'; sup 1 0 3 1 5; } | make_sup "$T/baseline.sup"
    err_new "$T/out/a.c.err"
    err_diag "$T/out/a.c.err" "$A" 1 1 1
    A_ERR=$(file_hex "$T/out/a.c.err")
}
