#!/usr/bin/env bash
# Builds everything and runs every test (unit, end-to-end, benchmarks once on small input, fuzz
# targets over their seed corpora) against a private MariaDB server that it starts and stops.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/setup.sh"
bash "$root/scripts/build.sh"

source "$root/scripts/test_db.sh"
trap ketrin_db_stop EXIT
ketrin_db_start

export QT_QPA_PLATFORM=offscreen
cd "$root/build"
ctest --output-on-failure -j "$(nproc)" --timeout 900
