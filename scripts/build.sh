#!/usr/bin/env bash
# Configures and builds everything into build/ (optimised, with debug information): the tree in
# which benchmarks are timed by hand. Arguments are passed to the configuration.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cmake -S "$root" -B "$root/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
cmake --build "$root/build" -- -k 0
