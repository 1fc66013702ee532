#!/usr/bin/env bash
# Builds Ketrin and starts it. Any argument (a test-data file) is handed to the program; without
# one it opens a sample file of a plausible cell test, written into build/sample/.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/setup.sh"
bash "$root/scripts/build.sh" >/dev/null
if [ $# -eq 0 ]; then
  sample="$root/build/sample/sample_cell_test.qdr"
  mkdir -p "$(dirname "$sample")"
  "$root/build/tests/ketrin_make_sample" "$sample" >/dev/null
  set -- "$sample"
fi
exec "$root/build/program/shell/Ketrin" "$@"
