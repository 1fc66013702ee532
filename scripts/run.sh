#!/usr/bin/env bash
# Builds Ketrin and starts it. Any argument (a test-data file) is handed to the program; without
# one it opens a sample file of a plausible cell test, written into build/sample/. Only the
# program and the sample writer are built here (the test command builds everything else). The
# desktop entry and the MIME type of .qdr files are installed for the current user.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

# Ketrin is a window program: without a display Qt aborts once the build is done. Say so first.
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  cat >&2 <<'EOF'
run.sh: no display: Ketrin is a window program and needs a graphical session.
Run this command in a desktop session's terminal, or log in with `ssh -X` (X forwarding),
or start it under a virtual display:
    apt-get install -y xvfb && xvfb-run -a -s "-screen 0 1600x1000x24" bash scripts/run.sh
(Setting QT_QPA_PLATFORM, e.g. to offscreen, also lets it start, with nothing shown.)
EOF
  exit 1
fi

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
