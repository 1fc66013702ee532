#!/usr/bin/env bash
# Builds everything and runs every test (unit, end-to-end, benchmarks once on small input, fuzz
# targets over their seed corpora) against a private MariaDB server that it starts and stops.
# Then builds everything again in build-asan with AddressSanitizer, UndefinedBehaviorSanitizer
# and runs every test and fuzz replay there (the benchmarks only in build/). Both builds treat
# warnings as errors.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/setup.sh"
# Full debug information, without the variable-location tracking of optimised code (a fifth of
# the compile time; nobody steps through a test run's binaries).
release_flags="-O2 -g -DNDEBUG -fno-var-tracking-assignments"
bash "$root/scripts/build.sh" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="$release_flags" \
     -DCMAKE_C_FLAGS_RELWITHDEBINFO="$release_flags" -DKETRIN_WERROR=ON

source "$root/scripts/test_db.sh"
trap ketrin_db_stop EXIT
ketrin_db_start

export QT_QPA_PLATFORM=offscreen
cd "$root/build"
ctest --output-on-failure -j "$(nproc)" --timeout 900

# The sanitizer build: a finding of either sanitizer fails its test (the build lists the tests
# by running the programs, so the options hold for the build too). Leaks are not checked: the
# window-system libraries keep caches to the end of the process.
export ASAN_OPTIONS=detect_leaks=0:strict_string_checks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
cmake -S "$root" -B "$root/build-asan" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
      -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g1" -DKETRIN_SANITIZE=ON -DKETRIN_WERROR=ON \
      -DKETRIN_BENCHMARKS=OFF -DKETRIN_TESTS_O0=ON >/dev/null
cmake --build "$root/build-asan"
cd "$root/build-asan"
ctest --output-on-failure -j "$(nproc)" --timeout 1800 -LE bench
