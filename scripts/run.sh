#!/usr/bin/env bash
# Builds Ketrin and starts it; any argument (a test-data file) is handed to the program.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/setup.sh"
bash "$root/scripts/build.sh" >/dev/null
exec "$root/build/program/shell/Ketrin" "$@"
