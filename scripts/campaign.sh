#!/usr/bin/env bash
# The long reliability campaign, far past what CI runs (scripts/test.sh keeps
# the short run): every fuzzer to a number of executions, the job-runner
# stress at many cycles on several CPU sets, seeds and sanitizer builds, and
# a long soak of the program in several builds. Builds what it needs first,
# then runs the fuzzers, the stress runs and the soaks as three queues side
# by side (start it with `nice` on a shared machine). Each run's log and one
# summary go to the campaign folder; any failure fails the campaign.
#
#   COREBOUNCE_CAMPAIGN_RUNS           executions per fuzzer (default 1000000)
#   COREBOUNCE_CAMPAIGN_CYCLES         cycles per stress run (default 10000)
#   COREBOUNCE_CAMPAIGN_FRAMES         frames per soak (default 10000)
#   COREBOUNCE_CAMPAIGN_STRESS_BUILDS  builds the stress runs in (default "tsan asan")
#   COREBOUNCE_CAMPAIGN_CPUS           CPU lists, one stress run each (default "0,1 0-5")
#   COREBOUNCE_CAMPAIGN_SEEDS          stress seeds, one run each (default "20261222 7")
#   COREBOUNCE_CAMPAIGN_SOAK_BUILDS    builds the soak runs in (default "release asan";
#                                      tsan draws a few frames a second)
#   COREBOUNCE_CAMPAIGN_FUZZERS        fuzz targets (default: all)
#   COREBOUNCE_CAMPAIGN_HOSTILE        1 (default): scripts/hostile.sh's cases against the
#                                      release programs; 0: none
#   COREBOUNCE_CAMPAIGN_DIR            logs and summary (default build/campaign, emptied first)
set -euo pipefail
cd "$(dirname "$0")/.."

runs=${COREBOUNCE_CAMPAIGN_RUNS:-1000000}
cycles=${COREBOUNCE_CAMPAIGN_CYCLES:-10000}
frames=${COREBOUNCE_CAMPAIGN_FRAMES:-10000}
stress_builds=${COREBOUNCE_CAMPAIGN_STRESS_BUILDS:-"tsan asan"}
cpu_lists=${COREBOUNCE_CAMPAIGN_CPUS:-"0,1 0-5"}
seeds=${COREBOUNCE_CAMPAIGN_SEEDS:-"20261222 7"}
soak_builds=${COREBOUNCE_CAMPAIGN_SOAK_BUILDS:-"release asan"}
fuzzers=${COREBOUNCE_CAMPAIGN_FUZZERS:-"fuzz-load fuzz-draw fuzz-replay"}
hostile=${COREBOUNCE_CAMPAIGN_HOSTILE:-1}
hostile_build=""
[ "$hostile" = 0 ] || hostile_build=release
out=${COREBOUNCE_CAMPAIGN_DIR:-build/campaign}

commit=$(git rev-parse --short HEAD 2>/dev/null || echo unknown)
scripts/setup.sh
jobs=$(nproc)
for preset in $(printf '%s\n' $stress_builds $soak_builds $hostile_build | sort -u); do
  echo "=== building $preset ==="
  scripts/build.sh "$preset" -DCOREBOUNCE_WERROR=ON
done
echo "=== building fuzz ==="
cmake --preset fuzz -DCOREBOUNCE_WERROR=ON >/dev/null  # as scripts/fuzz.sh configures it
cmake --build --preset fuzz -j "$jobs" --target $fuzzers

rm -rf "$out"
mkdir -p "$out/bin"
out=$(cd "$out" && pwd)
# The runs use copies (the fuzzers and the suppressions too), so changing or
# rebuilding the tree meanwhile changes none of them.
for preset in $(printf '%s\n' $stress_builds | sort -u); do
  cp "build/$preset/tests/multicore/test-multicore-stress" "$out/bin/stress-$preset"
done
for preset in $(printf '%s\n' $soak_builds | sort -u); do
  cp "build/$preset/tests/app/test-app-soak" "$out/bin/soak-$preset"
done
for target in $fuzzers; do
  cp "build/fuzz/fuzz/$target" "$out/bin/"
done
if [ -n "$hostile_build" ]; then
  cp build/release/tools/corebounce-load/corebounce-load build/release/bench/corebounce-bench/corebounce-bench \
    build/release/app/corebounce scripts/speed-check scripts/hostile.sh "$out/bin/"
  mkdir -p "$out/bin/examples" && cp docs/bench/example.json "$out/bin/examples/"
fi

cp tests/lsan.supp tests/tsan.supp "$out/bin/"

# The sanitizer options the test suites run with (tests/CMakeLists.txt).
supp=$out/bin
export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=halt_on_error=1:abort_on_error=1:detect_leaks=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
export LSAN_OPTIONS=suppressions=$supp/lsan.supp:print_suppressions=0
export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1:suppressions=$supp/tsan.supp

# run NAME COMMAND...: one run, its log in $out/NAME.log and its result line
# (with the run's figures lines) in $out/NAME.result.
run() {
  local name=$1 started=$SECONDS result=ok
  shift
  "$@" >"$out/$name.log" 2>&1 || result=FAILED
  local figures
  figures=$(sed -n 's/^\[ figures \] //p' "$out/$name.log")
  printf '%-38s %-6s %6d s\n' "$name" "$result" $((SECONDS - started)) >"$out/$name.result"
  [ -z "$figures" ] || printf '    %s\n' "$figures" >>"$out/$name.result"
  [ "$result" = ok ]
}

fuzz_queue() {
  local status=0
  for target in $fuzzers; do
    COREBOUNCE_FUZZ_RUNS=$runs COREBOUNCE_FUZZ_TARGETS=$target COREBOUNCE_FUZZ_RUN=$out/$target \
      COREBOUNCE_FUZZ_BINARIES=$out/bin run "$target" scripts/fuzz.sh || status=1
    # executions, seeds, corpus at the end, seconds
    sed -n "s/^$target  */    executions, seeds, corpus, seconds, result: /p" "$out/$target/summary.txt" \
      >>"$out/$target.result" 2>/dev/null || true
  done
  return $status
}

stress_queue() {
  local status=0
  for preset in $stress_builds; do
    for cpus in $cpu_lists; do
      if ! taskset -c "$cpus" true 2>/dev/null; then
        echo "stress-$preset-cpus$cpus: skipped, this machine has no CPUs $cpus" >"$out/stress-$preset-cpus$cpus.result"
        continue
      fi
      for seed in $seeds; do
        COREBOUNCE_STRESS_CYCLES=$cycles COREBOUNCE_STRESS_SEED=$seed \
          run "stress-$preset-cpus$cpus-seed$seed" taskset -c "$cpus" "$out/bin/stress-$preset" || status=1
      done
    done
  done
  return $status
}

soak_queue() {
  local status=0
  for preset in $soak_builds; do
    COREBOUNCE_SOAK_FRAMES=$frames run "soak-$preset" "$out/bin/soak-$preset" || status=1
  done
  return $status
}

# The hostile user's cases, on the copies; their count line goes to the summary.
hostile_queue() {
  [ -n "$hostile_build" ] || return 0
  local status=0
  COREBOUNCE_LOAD=$out/bin/corebounce-load COREBOUNCE_BENCH=$out/bin/corebounce-bench COREBOUNCE_WINDOW=$out/bin/corebounce \
    COREBOUNCE_SPEED_CHECK=$out/bin/speed-check COREBOUNCE_EXAMPLES=$out/bin/examples run hostile "$out/bin/hostile.sh" || status=1
  grep -E '^(FAILED|skipped)|^hostile cases' "$out/hostile.log" | sed 's/^/    /' >>"$out/hostile.result"
  return $status
}

echo "=== campaign: $runs executions per fuzzer, $cycles stress cycles, $frames soak frames; logs in $out ==="
fuzz_queue & fuzz=$!
stress_queue & stress=$!
soak_queue & soak=$!
status=0
hostile_queue || status=1
wait $fuzz || status=1
wait $stress || status=1
wait $soak || status=1

{
  echo "campaign $(date -u +%Y-%m-%dT%H:%MZ), commit $commit, $(nproc) CPUs, load: $(uptime | sed 's/.*load average: //')"
  echo "$runs executions per fuzzer, $cycles stress cycles, $frames soak frames"
  cat "$out"/*.result
} >"$out/summary.txt"
echo "=== campaign summary ==="
cat "$out/summary.txt"
exit $status
