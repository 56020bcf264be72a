#!/usr/bin/env bash
# Installs what is missing, then builds and runs every test: the release build,
# the AddressSanitizer + UBSan build, the ThreadSanitizer build and the fuzzers.
# Every stage runs even when an earlier one failed; the last lines name what
# failed, so a log cut to its tail still says why the run failed.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
jobs=$(nproc)
failed=()
echo "=== machine: $(nproc) CPUs, load average $(cut -d' ' -f1-3 /proc/loadavg) ==="
for preset in release asan tsan; do
  echo "=== $preset ==="
  if ! scripts/build.sh "$preset" -DCOREBOUNCE_WERROR=ON; then
    failed+=("$preset: the build failed")
    continue
  fi
  if ! ctest --preset "$preset" -j "$jobs"; then
    log=build/$preset/Testing/Temporary/LastTestsFailed.log
    if [ -s "$log" ]; then
      while IFS= read -r line; do failed+=("$preset: test ${line#*:}"); done <"$log"
    else
      failed+=("$preset: ctest failed")
    fi
  fi
done
if [ -x scripts/fuzz.sh ]; then
  echo "=== fuzz ==="
  scripts/fuzz.sh || failed+=("fuzz: a fuzzer found a fault or could not run")
fi
echo "=== summary: load average $(cut -d' ' -f1-3 /proc/loadavg) ==="
if [ ${#failed[@]} -eq 0 ]; then
  echo "every stage passed"
  exit 0
fi
printf 'FAILED %s\n' "${failed[@]}"
exit 1
