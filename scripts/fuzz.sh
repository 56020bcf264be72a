#!/usr/bin/env bash
# Builds the fuzz preset (clang, libFuzzer, ASan + UBSan) and runs every fuzz
# target for a bounded time from a fresh copy of its seed corpus, in a scratch
# folder under the build folder (tests/data is only read). Any crash, leak,
# timeout, out-of-memory or model mismatch fails the run. Prints each target's
# executions and corpus size, and keeps them in <build>/fuzz-run/summary.txt.
#
#   COREBOUNCE_FUZZ_SECONDS   run time per target (default 60)
#   COREBOUNCE_FUZZ_RUNS      executions per target instead of a run time
#                             (each target runs until it has made that many)
#   COREBOUNCE_FUZZ_BUILD     build folder (default build/fuzz, the preset's own)
#   COREBOUNCE_FUZZ_TARGETS   targets to run (default: all)
#   COREBOUNCE_FUZZ_RUN       scratch folder, emptied first (default <build>/fuzz-run)
#   COREBOUNCE_FUZZ_BINARIES  run the targets found in this folder as they are,
#                             building nothing (scripts/campaign.sh runs copies)
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${COREBOUNCE_FUZZ_SECONDS:-60}
runs=${COREBOUNCE_FUZZ_RUNS:-}
if [ -n "$runs" ]; then
  bound=(-runs="$runs")
  bound_text="$runs executions"
else
  bound=(-max_total_time="$seconds")
  bound_text="$seconds s"
fi
build=${COREBOUNCE_FUZZ_BUILD:-build/fuzz}
targets=${COREBOUNCE_FUZZ_TARGETS:-"fuzz-load fuzz-draw fuzz-replay"}

binaries=${COREBOUNCE_FUZZ_BINARIES:-"$build/fuzz"}
if [ -n "${COREBOUNCE_FUZZ_BINARIES:-}" ]; then
  :  # built beforehand
elif [ "$build" = build/fuzz ]; then
  cmake --preset fuzz -DCOREBOUNCE_WERROR=ON
  cmake --build --preset fuzz
else
  cmake --preset fuzz -B "$build" -DCOREBOUNCE_WERROR=ON
  cmake --build "$build"
fi

# Seeds: every file of the BMP suite for the loader; the other targets start
# from the inputs kept in fuzz/seeds/<target>/ (if any).
seeds_of() {
  case "$1" in
    fuzz-load) find tests/data/bmpsuite -type f -name '*.bmp' ;;
    *) [ -d "fuzz/seeds/$1" ] && find "fuzz/seeds/$1" -type f || true ;;
  esac
}

run=${COREBOUNCE_FUZZ_RUN:-"$build/fuzz-run"}
rm -rf "$run"
mkdir -p "$run"
run=$(cd "$run" && pwd)
summary="$run/summary.txt"
printf '%-12s %10s %8s %8s %7s  %s\n' target executions seeds corpus seconds result >"$summary"
status=0
export ASAN_OPTIONS="halt_on_error=1:abort_on_error=1:detect_leaks=1:${ASAN_OPTIONS:-}"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:${UBSAN_OPTIONS:-}"
export LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp:print_suppressions=0:${LSAN_OPTIONS:-}"

for target in $targets; do
  binary="$binaries/$target"
  if [ ! -x "$binary" ]; then
    echo "fuzz: $binary was not built" >&2
    status=1
    continue
  fi
  dir="$run/$target"
  mkdir -p "$dir/corpus" "$dir/tmp"
  seeds_of "$target" | while read -r f; do cp "$f" "$dir/corpus/"; done
  seeded=$(find "$dir/corpus" -type f | wc -l)
  echo "=== $target: $bound_text from $seeded seeds ==="
  result=ok
  started=$SECONDS
  # The loader writes its inputs to a scratch file in TMPDIR.
  if ! TMPDIR="$dir/tmp" "$binary" "${bound[@]}" -timeout=20 -rss_limit_mb=2048 \
      -print_final_stats=1 -artifact_prefix="$dir/" "$dir/corpus" >"$dir/log.txt" 2>&1; then
    result=FAILED
    status=1
  fi
  took=$((SECONDS - started))
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$dir/log.txt" | tail -1)
  secs=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$dir/log.txt" | tail -1)
  corpus=$(find "$dir/corpus" -type f | wc -l)
  if [ "$result" != ok ]; then
    tail -n 60 "$dir/log.txt" >&2
    for a in "$dir"/crash-* "$dir"/leak-* "$dir"/timeout-* "$dir"/oom-* "$dir"/slow-unit-*; do
      [ -e "$a" ] && echo "fuzz: $target left the reproducer $a" >&2
    done
  fi
  printf '%-12s %10s %8s %8s %7s  %s\n' "$target" "${execs:-?}" "$seeded" "$corpus" "$took" "$result" >>"$summary"
  echo "$target: ${execs:-?} executions (${secs:-?}/s), corpus $seeded -> $corpus files: $result"
done

echo "=== fuzz summary ==="
cat "$summary"
exit $status
