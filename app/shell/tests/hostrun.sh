#!/bin/sh
# Usage: hostrun.sh MARKER COMMAND [ARGS...]
# Runs a host command for a test program and writes its exit status to MARKER when it has
# ended (Wine's start /unix does not wait for the program it starts).
marker=$1
shift
"$@"
echo $? > "$marker.tmp"
mv "$marker.tmp" "$marker"
