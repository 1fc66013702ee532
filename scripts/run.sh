#!/usr/bin/env bash
# Builds Ketrin and starts it. Any argument (a test-data file) is handed to the program; without
# one it opens a sample file of a plausible cell test, written into build/sample/. Only the
# program and the sample writer are built here (the test command builds everything else). The
# desktop entry and the MIME type of .qdr files are installed for the current user.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/setup.sh"
echo "Building Ketrin ..."
cmake -S "$root" -B "$root/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$root/build" --target Ketrin ketrin_make_sample
bash "$root/scripts/install_desktop.sh" "$root/build/program/shell/Ketrin"
if [ $# -eq 0 ]; then
  sample="$root/build/sample/sample_cell_test.qdr"
  mkdir -p "$(dirname "$sample")"
  "$root/build/tests/ketrin_make_sample" "$sample" >/dev/null
  set -- "$sample"
fi
exec "$root/build/program/shell/Ketrin" "$@"
