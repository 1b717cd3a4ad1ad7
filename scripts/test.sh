#!/bin/sh
# Builds everything and runs every test under Wine; exits non-zero on any failure.
# Extra arguments go to ctest (for example -R pixhub).
set -eu
. "$(dirname "$0")/env.sh"
sh "$ROOT/scripts/setup.sh"
pix_configure_build
trap pix_env_stop EXIT INT TERM
pix_env_start
cd "$BUILD"
ctest --output-on-failure -j "$(nproc)" "$@"
