#!/bin/sh
# The paint tools' benchmarks in one run (not a test; not run by ctest):
#
#   sh bench/run_paint.sh [RUNS]
#
# run_paint_colours.sh: the palette table's distinct colours of a 4000 x 3000 photo against
# identify -format %k ("worst ... ratio: X"); run_paint_pen.sh: the pen's paint time per
# move as its stroke grows from 1,000 to 100,000 points ("flatness: X", no peer).
set -eu
HERE=$(cd "$(dirname "$0")" && pwd)
status=0
sh "$HERE/run_paint_colours.sh" "$@" || status=1
sh "$HERE/run_paint_pen.sh" "$@" || status=1
exit $status
