#!/bin/sh
# Builds everything and runs every test under Wine; exits non-zero on any failure.
# Extra arguments go to ctest (for example -R pixhub).
set -eu
. "$(dirname "$0")/env.sh"
sh "$ROOT/scripts/setup.sh"
echo "building ($(date +%T))"
# The benchmarks' 64-bit build is compiled beside the 32-bit one, so that it cannot rot;
# nothing of it runs here.
mkdir -p "$BUILD"
pix_configure_build64 >"$BUILD/bench64.log" 2>&1 &
build64=$!
pix_configure_build
if ! wait "$build64"; then
    tail -n 30 "$BUILD/bench64.log" >&2
    echo "the 64-bit benchmark build failed (whole output in $BUILD/bench64.log)" >&2
    exit 1
fi
echo "built ($(date +%T))"
trap pix_env_stop EXIT INT TERM
pix_env_start
pix_keep_desktop
cd "$BUILD"
# A test program that fails is run once more before it counts as failed: under heavy
# parallel load Wine has been seen to kill a test process at exit after every test in it
# had passed. A fault that shows twice in a row still fails the run.
echo "testing ($(date +%T))"
ctest --output-on-failure -j "$(nproc)" --repeat until-pass:2 "$@"
