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
# The X clipboard test's 64-bit prefix is made meanwhile (once per build folder).
pix_prefix64_make >"$BUILD/wineprefix64.log" 2>&1 &
prefix64=$!
pix_configure_build
if ! wait "$build64"; then
    tail -n 30 "$BUILD/bench64.log" >&2
    echo "the 64-bit benchmark build failed (whole output in $BUILD/bench64.log)" >&2
    exit 1
fi
wait "$prefix64" || true
cat "$BUILD/wineprefix64.log"
echo "built ($(date +%T))"
trap pix_env_stop EXIT INT TERM
pix_env_start
pix_keep_desktop
cd "$BUILD"
# The 64-bit prefix's wineserver, when the run includes the test that uses it.
if ctest -N "$@" 2>/dev/null | grep -q ' sksel_xclip_test$'; then
    pix_env64_start
fi
# A test program that fails is run up to twice more before it counts as failed: under
# heavy parallel load Wine has been seen to kill a test process at exit after every test
# in it had passed, and the 32-bit emulator to end a test program with a segmentation
# fault of its own (sknewpic_test, in a dialog that asks the printer for its paper forms;
# in some runs twice in a row, never when run alone). A fault that shows three times in a
# row still fails the run.
echo "testing ($(date +%T))"
status=0
ctest --output-on-failure -j "$(nproc)" --repeat until-pass:3 "$@" || status=$?
if [ -s "$BUILD/deskkeeper.log" ]; then
    echo "note: the desktop keeper ended during the run; test programs started just after it may have failed on an X error:"
    cat "$BUILD/deskkeeper.log"
fi
echo "tested ($(date +%T))"
exit $status
