#!/bin/sh
# Builds the deliverables and starts the program.
set -eu
. "$(dirname "$0")/env.sh"
sh "$ROOT/scripts/setup.sh"
pix_configure_build
if [ ! -f "$BUILD/out/glimmo.exe" ]; then
    echo "Built the libraries into $BUILD/out; the program itself (glimmo.exe) does not exist yet."
    exit 0
fi
trap pix_env_stop EXIT INT TERM
pix_env_start
wine "$BUILD/out/glimmo.exe" "$@"
