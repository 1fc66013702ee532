#!/usr/bin/env bash
# Configures and builds everything into build/ (Release with debug information). Arguments are
# passed to the configuration (scripts/test.sh passes its compile flags).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cmake -S "$root" -B "$root/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
cmake --build "$root/build" -- -k 0
