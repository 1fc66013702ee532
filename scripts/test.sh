#!/usr/bin/env bash
# Builds everything but the benchmarks once, in build-asan, with AddressSanitizer and
# UndefinedBehaviorSanitizer and warnings as errors, and runs there every test and every fuzz
# target over its seed corpus, against a private MariaDB server that it starts and stops; builds
# the program and the benchmarks optimised with warnings as errors in build/ (the run command's
# tree) and runs every benchmark once on small input there; then builds the database library's
# tests alone under ThreadSanitizer (build-tsan) and runs them. No test needs optimised code.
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
      -DKETRIN_WERROR=ON -DKETRIN_TESTS_O0=ON -DKETRIN_BENCHMARKS=OFF >/dev/null
cmake --build "$root/build-asan"

# The optimised tree: an optimised build must be as free of warnings as the sanitizer build (the
# optimiser finds other things), and the benchmarks are run where they are timed by hand.
cmake -S "$root" -B "$root/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKETRIN_WERROR=ON \
      -DKETRIN_BENCHMARKS=ON >/dev/null
cmake --build "$root/build" --target Ketrin benchmarks

source "$root/scripts/test_db.sh"
trap ketrin_db_stop EXIT
ketrin_db_start

export QT_QPA_PLATFORM=offscreen
cd "$root/build-asan"
ctest --output-on-failure -j "$(nproc)" --timeout 1800
ctest --test-dir "$root/build" --output-on-failure -j "$(nproc)" --timeout 1800 -L '^bench$'
bash "$root/scripts/fuzz_check.sh"

# The database library's tests once more under ThreadSanitizer, in a second build folder that
# builds that library and its tests alone (build-tsan): a data race, a lock-order inversion or any
# other report fails its test (exit code 66).
export TSAN_OPTIONS=halt_on_error=1:exitcode=66:second_deadlock_stack=1
cmake -S "$root" -B "$root/build-tsan" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
      -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g1" -DCMAKE_C_FLAGS_DEBUG="-O1 -g1" -DKETRIN_TSAN=ON \
      -DKETRIN_WERROR=ON -DKETRIN_TESTS_O0=ON -DKETRIN_BENCHMARKS=OFF >/dev/null
cmake --build "$root/build-tsan" --target dblib_support_tests dblib_core_tests dblib_query_tests \
      dblib_store_tests dblib_service_tests
ctest --test-dir "$root/build-tsan" --output-on-failure -j "$(nproc)" --timeout 1800 -L '^dblib_'
