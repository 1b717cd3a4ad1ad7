#!/bin/sh
# Usage: check_saved_icons.sh FOLDER  (see check_saved_icons.py)
exec python3 "$(cd "$(dirname "$0")" && pwd)/check_saved_icons.py" "$1"
