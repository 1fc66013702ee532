#!/usr/bin/env bash
# Builds everything but the benchmarks once, in build-asan, with AddressSanitizer and
# UndefinedBehaviorSanitizer and warnings as errors, and runs there every test and every fuzz
# target over its seed corpus, against a private MariaDB server that it starts and stops; builds
# the program and the benchmarks optimised with warnings as errors in build/ (the run command's
# tree) and runs every benchmark once on small input there; then builds under ThreadSanitizer
# (build-tsan) the tests of every library whose code starts threads and runs them. No test needs
# optimised code.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/setup.sh"
# The test server's programs are looked for before the long build, not after it.
source "$root/scripts/test_db.sh"
ketrin_db_program mariadbd >/dev/null
ketrin_db_program mariadb-install-db >/dev/null
# Each part's time goes to the error stream as it ends.
mark=$SECONDS
took() {
  echo "test.sh: $1 took $((SECONDS - mark)) s ($SECONDS s in all)" >&2
  mark=$SECONDS
}

# A finding of either sanitizer fails its test (the build lists the tests by running the programs,
# so the options hold for the build too). Leaks are not checked: the window-system libraries keep
# caches to the end of the process.
export ASAN_OPTIONS=detect_leaks=0:strict_string_checks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
# The libraries compile at -Og (under the sanitizers in about two thirds of -O1's time), the test
# programs' own code without optimisation and without the null and alignment checks
# (cmake/Ketrin.cmake); line tables (-g1) are all the sanitizers' reports need.
cmake -S "$root" -B "$root/build-asan" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
      -DCMAKE_CXX_FLAGS_DEBUG="-Og -g1" -DCMAKE_C_FLAGS_DEBUG="-Og -g1" -DKETRIN_SANITIZE=ON \
      -DKETRIN_WERROR=ON -DKETRIN_TESTS_O0=ON -DKETRIN_BENCHMARKS=OFF >/dev/null
cmake --build "$root/build-asan"
took "building build-asan"

# The optimised tree: an optimised build must be as free of warnings as the sanitizer build (the
# optimiser finds other things), and the benchmarks are run where they are timed by hand.
cmake -S "$root" -B "$root/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKETRIN_WERROR=ON \
      -DKETRIN_BENCHMARKS=ON >/dev/null
cmake --build "$root/build" --target Ketrin benchmarks
took "building build"

trap ketrin_db_stop EXIT
ketrin_db_start

export QT_QPA_PLATFORM=offscreen
# One test more than there are cores: a tenth to a fifth of a test's time is spent waiting (on the
# test server, on files, on another thread), and on two cores the extra test fills it (a fifth
# less time for either sanitizer's tests). The benchmarks, which time themselves, run one a core.
test_jobs=$(($(nproc) + 1))
cd "$root/build-asan"
ctest --output-on-failure -j "$test_jobs" --timeout 1800
took "the tests of build-asan"
ctest --test-dir "$root/build" --output-on-failure -j "$(nproc)" --timeout 1800 -L '^bench$'
took "the benchmarks"
bash "$root/scripts/fuzz_check.sh"
took "the libFuzzer build and runs"

# Once more under ThreadSanitizer, in a second build folder (build-tsan), the tests of the
# libraries whose code starts threads: the database library (its workers, blob writers,
# bookkeeping threads and retry timer), the test-data index build (its fast pass and stretch scan,
# the places' lock), the threaded record reader, the window layer's background tasks and the
# grid's copy and search on them, the curves' window builds beside the threads that load them,
# the curves' reload thread and the curve window's loading, the export thread, the comparison's
# loads, the database refresh's thread and downloader watch and the DCIR windows' passes. A
# data race, a lock-order inversion or any other report fails its test (exit code 66);
# scripts/tsan.supp holds the suppressions, for third-party libraries only. Only these targets
# are built there;
# their tests carry the label of their library. Left out for the test command's time: the
# program's own windows (program_shell) and the workbook writer (toolkit_workbook).
tsan_libs=(dblib_support dblib_core dblib_query dblib_store dblib_service program_data toolkit
           toolkit_graph
           platform_qt program_grid program_gridview program_curves program_curveview
           program_reportview program_comparisonview program_refresh program_dcirview)
tsan_labels=$(IFS='|'; echo "^(${tsan_libs[*]})\$")
export TSAN_OPTIONS="halt_on_error=1:exitcode=66:second_deadlock_stack=1:suppressions=$root/scripts/tsan.supp"
cmake -S "$root" -B "$root/build-tsan" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
      -DCMAKE_CXX_FLAGS_DEBUG="-Og -g1" -DCMAKE_C_FLAGS_DEBUG="-Og -g1" -DKETRIN_TSAN=ON \
      -DKETRIN_WERROR=ON -DKETRIN_TESTS_O0=ON -DKETRIN_BENCHMARKS=OFF >/dev/null
cmake --build "$root/build-tsan" --target "${tsan_libs[@]/%/_tests}"
took "building build-tsan"
ctest --test-dir "$root/build-tsan" --output-on-failure -j "$test_jobs" --timeout 1800 -L "$tsan_labels"
took "the tests of build-tsan"
