#!/usr/bin/env bash
# Builds everything once, in build-asan, with AddressSanitizer and UndefinedBehaviorSanitizer and
# warnings as errors, and runs there every test, every benchmark once on small input and every
# fuzz target over its seed corpus, against a private MariaDB server that it starts and stops.
# The optimised tree (build/) is the run command's and the benchmarks' by hand (scripts/build.sh):
# no test needs optimised code.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/setup.sh"

# A finding of either sanitizer fails its test (the build lists the tests by running the programs,
# so the options hold for the build too). Leaks are not checked: the window-system libraries keep
# caches to the end of the process.
export ASAN_OPTIONS=detect_leaks=0:strict_string_checks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
# The libraries compile at -O1, the test programs' own code without optimisation; line tables
# (-g1) are all the sanitizers' reports need.
cmake -S "$root" -B "$root/build-asan" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
      -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g1" -DCMAKE_C_FLAGS_DEBUG="-O1 -g1" -DKETRIN_SANITIZE=ON \
      -DKETRIN_WERROR=ON -DKETRIN_TESTS_O0=ON >/dev/null
cmake --build "$root/build-asan"

source "$root/scripts/test_db.sh"
trap ketrin_db_stop EXIT
ketrin_db_start

export QT_QPA_PLATFORM=offscreen
cd "$root/build-asan"
ctest --output-on-failure -j "$(nproc)" --timeout 1800
