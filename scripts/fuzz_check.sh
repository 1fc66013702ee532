#!/usr/bin/env bash
# Fuzzes the XML entry, the template reader and the test-data file open for a fixed number of
# runs from a fixed seed, in the libFuzzer build (build-fuzz, clang): deterministic, about a
# minute in all, so that a way around a bound that the seed corpus does not show turns the test
# command red. New inputs go to a temporary folder, never into the seed corpus. Longer runs by
# hand: the same programs with -max_total_time=SECONDS.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build-fuzz"
targets=(xml_tree_fuzz xlsx_template_fuzz qdr_open_fuzz)
# Runs of each target: about twenty seconds on one core of the test machine.
declare -A runs=([xml_tree_fuzz]=1500 [xlsx_template_fuzz]=25000 [qdr_open_fuzz]=5000)

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
      -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g1" -DCMAKE_C_FLAGS_DEBUG="-O1 -g1" \
      -DKETRIN_LIBFUZZER=ON -DKETRIN_BENCHMARKS=OFF >/dev/null
cmake --build "$build" --target "${targets[@]}"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# A finding of either sanitizer, a slow input or one that takes too much memory fails the run.
export ASAN_OPTIONS=detect_leaks=0:strict_string_checks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
run() {
  mkdir -p "$work/$1"
  if ! "$build/fuzz/$1" -seed=20261219 -runs="${runs[$1]}" -timeout=10 -rss_limit_mb=2048 \
         -artifact_prefix="$work/$1-" "$work/$1" "$root/fuzz/corpus/$1" >"$work/$1.log" 2>&1; then
    echo "fuzz_check: $1 found something:" >&2
    tail -n 40 "$work/$1.log" >&2
    return 1
  fi
}
# Two at a time.
failed=0
run xml_tree_fuzz & first=$!
run xlsx_template_fuzz || failed=1
wait $first || failed=1
run qdr_open_fuzz || failed=1
exit $failed
