#!/bin/sh
# Usage: check_saved_ani.sh FOLDER  (see check_saved_ani.py)
exec python3 "$(cd "$(dirname "$0")" && pwd)/check_saved_ani.py" "$1"
