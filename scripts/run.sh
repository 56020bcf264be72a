#!/usr/bin/env bash
# Installs what is missing, builds the program (release preset), writes the
# sample sprites into build/release/run and starts the program there.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc)" --target corebounce corebounce-sprites
rundir=build/release/run
mkdir -p "$rundir"
build/release/tools/corebounce-sprites "$rundir"
cd "$rundir"
exec ../app/corebounce "$@"
