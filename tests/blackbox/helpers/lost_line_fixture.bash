# Helpers of the black-box suites: a.c, which lost its line 2 since the
# baseline, so that its one suppression, on line 3, moves to line 2.

# setup_lost_line: that a.c, registered with the ident TAG in
# $T/baseline.sup, and its message file in $T/out (its bytes in A_ERR).
setup_lost_line() {
    registered_file -lost 2 -ident TAG A a.c 3:1:5
}
