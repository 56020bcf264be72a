#!/usr/bin/env bash
# Installs what is missing, then builds and runs every test: the release build,
# the AddressSanitizer + UBSan build, the ThreadSanitizer build and the fuzzers.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
jobs=$(nproc)
status=0
for preset in release asan tsan; do
  echo "=== $preset ==="
  scripts/build.sh "$preset" -DCOREBOUNCE_WERROR=ON
  ctest --preset "$preset" -j "$jobs" || status=1
done
if [ -x scripts/fuzz.sh ]; then
  echo "=== fuzz ==="
  scripts/fuzz.sh || status=1
fi
exit $status
