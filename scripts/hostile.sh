#!/usr/bin/env bash
# A hostile user's cases against the built programs: corebounce-load's and
# corebounce-bench's reports sent to devices, FIFOs, links, full disks and a
# failing standard output, names that are not UTF-8 or name one file twice,
# small CPU sets, a pids limit that refuses worker threads, hostile
# --chart-from and speed-check documents and crafted sprite images. Each
# case is a short shell script with the exit status it must end with, a
# pattern its standard error must match and a check of what it left; none
# may abort, leave a core, print a traceback or run past its time limit.
# Cases that need root (device nodes, a tmpfs, a pids cgroup) or CPUs this
# machine lacks say "skipped" and why. One line per case; the last line
# sums up; the status is 1 when any case failed.
#
#   scripts/hostile.sh [BUILD]     BUILD: a release build folder (default build/release)
#   COREBOUNCE_HOSTILE_DIR         scratch folder (default: a new one under /tmp, removed)
#   COREBOUNCE_LOAD, COREBOUNCE_BENCH, COREBOUNCE_SPEED_CHECK, COREBOUNCE_WINDOW, COREBOUNCE_EXAMPLES
#                                  the programs and the folder of example.json (default: BUILD's, the tree's)
#
# scripts/campaign.sh runs it on copies of the programs.
set -uo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/release}
load=${COREBOUNCE_LOAD:-$build/tools/corebounce-load/corebounce-load}
bench=${COREBOUNCE_BENCH:-$build/bench/corebounce-bench/corebounce-bench}
window=${COREBOUNCE_WINDOW:-$build/app/corebounce}
speed=${COREBOUNCE_SPEED_CHECK:-$PWD/scripts/speed-check}
examples=${COREBOUNCE_EXAMPLES:-$PWD/docs/bench}  # a corebounce-bench document, example.json
for program in "$load" "$bench" "$speed" "$window"; do
  [ -x "$program" ] || { echo "hostile: no program at $program (build the release preset)" >&2; exit 2; }
done
load=$(realpath "$load") bench=$(realpath "$bench") window=$(realpath "$window")
scratch=${COREBOUNCE_HOSTILE_DIR:-$(mktemp -d /tmp/corebounce-hostile.XXXXXX)}
mkdir -p "$scratch"
[ -n "${COREBOUNCE_HOSTILE_DIR:-}" ] || trap 'rm -rf "$scratch"' EXIT

# The full device the cases name as a report: as root, a node of our own, so
# that a program that replaced what it was given (a fault these cases look
# for) could not replace the system's /dev/full under everything else
# running here. Redirections (> /dev/full) cannot replace it and stay.
# A user cannot replace /dev/full; as root, without a node of our own (a
# nodev scratch folder), those cases skip.
full=/dev/full
if [ "$(id -u)" = 0 ]; then
  full=""
  if mknod "$scratch/full" c 1 7 2>/dev/null && chmod 666 "$scratch/full"; then
    case $(dd if=/dev/zero of="$scratch/full" bs=1 count=1 2>&1) in
      *"No space left"*) full=$scratch/full ;;
    esac
  fi
fi
full_case='[ -n "$FULL" ] || { echo "no full device of our own in the scratch folder" >&2; exit 77; }
  '


# Two and one of the CPUs this process may use, as a CI machine has them.
usable=$(taskset -pc $$ | sed 's/.*: //')
cpus=$(python3 -c "import os; print(' '.join(map(str, sorted(os.sched_getaffinity(0)))))")
read -r cpu_a cpu_b _ <<<"$cpus"

passed=0 failed=0 skipped=0
# check NAME STATUS STDERR-PATTERN SCRIPT [CHECK]: runs SCRIPT with sh in a
# new folder $D, with $LOAD, $BENCH, $SPEED, $EXAMPLES, $CPU_A, $CPU_B and
# $FULL (the full device) and $RUN (a one-second quiet load run) set, memory capped at 4 GB and 120 s;
# then CHECK (a shell script, in $D) must succeed. A script that cannot set
# its case up here exits 77 and says why on standard error.
check() {
  local name=$1 want=$2 said=$3 script=$4 post=${5:-true}
  local d status why=""
  d=$(mktemp -d "$scratch/case.XXXXXX")
  (
    ulimit -v 4000000 -c 0
    cd "$d" && D=$d FULL=$full LOAD=$load BENCH=$bench SPEED=$speed WINDOW=$window EXAMPLES=$examples CPU_A=$cpu_a CPU_B=${cpu_b:-} \
      RUN="--duration 1 --threads 1 --quiet" timeout -k 5 120 sh -c "$script" >"$d/.out" 2>"$d/.err"
  ) 2>"$d/.shell"  # the shell's own "Aborted" notices; the status says it
  status=$?
  if [ $status = 77 ]; then
    printf 'skipped  %s: %s\n' "$name" "$(head -1 "$d/.err")"
    skipped=$((skipped + 1))
    return
  fi
  [ $status = "$want" ] || why="exit status $status, not $want"
  [ -z "$why" ] && [ -n "$said" ] && ! grep -Eq -- "$said" "$d/.err" && why="standard error does not say /$said/"
  [ -z "$why" ] && grep -Eqi 'terminate called|traceback|core dumped|Sanitizer|Aborted' "$d/.err" &&
    why="it aborted or printed a traceback"
  [ -z "$why" ] && ls "$d" | grep -q '^core' && why="it left a core"
  [ -z "$why" ] && ! (cd "$d" && D=$d FULL=$full sh -c "$post") >/dev/null 2>&1 && why="what it left is wrong: $post"
  if [ -z "$why" ]; then
    printf 'ok       %s\n' "$name"
    passed=$((passed + 1))
  else
    printf 'FAILED   %s: %s\n' "$name" "$why"
    sed 's/^/           | /' "$d/.err" | head -5
    failed=$((failed + 1))
  fi
}

root='[ "$(id -u)" = 0 ] || { echo "needs root" >&2; exit 77; }'
# A 16 KiB tmpfs on $D/s (holding $OLD as s/r.svg, if set), filled; the
# case unmounts it before it ends.
full_disk="$root"'
  mkdir s && mount -t tmpfs -o size=16k tmpfs s || { echo "cannot mount a tmpfs" >&2; exit 77; }
  [ -z "${OLD:-}" ] || echo "$OLD" > s/r.svg
  dd if=/dev/zero of=s/fill bs=4k 2>/dev/null'
# $WORKERS workers under a pids limit that refuses some: 8 under 6 tasks
# (the process and five workers), or, with fewer CPUs, all of them under 2.
# limited PROGRAM ARGS... runs it in a pids cgroup (v1) of that limit.
workers=8 pids_max=6
[ "$(nproc)" -ge 8 ] || workers=$(nproc) pids_max=2
pids_limit="$root"'
  g=/sys/fs/cgroup/pids/corebounce-hostile-$$
  [ -e /sys/fs/cgroup/pids/cgroup.procs ] || { echo "no pids cgroup controller" >&2; exit 77; }
  mkdir "$g" && echo '$pids_max' > "$g/pids.max" || { echo "cannot make a pids cgroup" >&2; exit 77; }
  limited() { sh -c "echo \$\$ > $g/cgroup.procs && exec \"\$@\"" limited "$@"; s=$?; rmdir "$g"; return $s; }'
[ "$workers" -ge 2 ] || pids_limit='echo "one usable CPU: no second worker to refuse" >&2; exit 77'

echo "=== hostile cases: $load, $bench, $speed, $window; CPUs $usable; the full device $full ==="

# --- reports sent where a shell sends them --------------------------------
check "load: --json a device node (mknod c 1 3)" 0 '' "$root"'
  mknod n c 1 3 && exec "$LOAD" $RUN --json n' 'test -c n'
check "load: --json a FIFO with a reader" 0 '' \
  'mkfifo f && { cat f > got & } && "$LOAD" $RUN --json f; s=$?; wait; exit $s' \
  'test -p f && grep -q "\"summary\"" got'
check "load: --json a symlink: its target written, the link kept" 0 '' \
  'echo old > t && ln -s t l && exec "$LOAD" $RUN --json l' 'test -L l && grep -q "\"summary\"" t'
check "load: --json /dev/full" 3 'full.*No space left on device' \
  "$full_case"'exec "$LOAD" $RUN --json "$FULL"' 'test -c "$FULL"'
check "load: --json /dev/stdout | cat" 0 '' \
  '{ "$LOAD" $RUN --json /dev/stdout; echo $? > rc; } | cat > got; exit $(cat rc)' \
  'python3 -c "import json; json.load(open(\"got\"))"'
check "load: table to standard output on /dev/full" 3 'standard output: No space left on device' \
  'exec "$LOAD" --duration 1 --threads 2 > /dev/full'
check "load: --json a name that is not UTF-8" 2 'UTF-8' \
  'exec "$LOAD" $RUN --json "$(printf "x\377.json")"' '[ -z "$(ls)" ]'
check "load: --json r.json --chart ./r.json" 2 'same file' \
  'exec "$LOAD" $RUN --json r.json --chart ./r.json' '[ -z "$(ls)" ]'
check "load: --json a new file on a full disk" 3 'r.json.*No space left on device' "$full_disk"'
  "$LOAD" --duration 2 --threads 2 --quiet --json s/r.json; s=$?; ls -A s > left; umount s; exit $s' \
  '[ "$(cat left)" = fill ]'
check "load: --chart over an old chart on a full disk" 3 'r.svg.*No space left on device' "OLD=old; $full_disk"'
  "$LOAD" $RUN --chart s/r.svg; s=$?; cp s/r.svg kept; umount s; exit $s' \
  '[ "$(cat kept)" = old ]'
check "load: --openmetrics over old metrics on a full disk" 3 "s/m.prom': No space left on device" "OLD=old; $full_disk"'
  mv s/r.svg s/m.prom; "$LOAD" --duration 2 --threads 1 --quiet --openmetrics s/m.prom; s=$?
  cp s/m.prom kept; ls -A s > left; umount s; exit $s' \
  '[ "$(cat kept)" = old ] && [ "$(sort left | tr "\n" " ")" = "fill m.prom " ] && [ "$(grep -c . .err)" = 1 ]'
check "bench: --chart-from --chart a device node" 0 '' "$root"'
  mknod n c 1 3 && exec "$BENCH" --chart-from "$EXAMPLES/example.json" --chart ./n' 'test -c n'
check "bench: --chart on a full disk" 1 'c.svg.*No space left on device' "$full_disk"'
  "$BENCH" --chart-from "$EXAMPLES/example.json" --chart s/c.svg; s=$?; ls -A s > left; umount s; exit $s' \
  '[ "$(cat left)" = fill ]'
check "bench: --chart /dev/full" 1 'No space left on device' \
  "$full_case"'exec "$BENCH" --chart-from "$EXAMPLES/example.json" --chart "$FULL"' 'test -c "$FULL"'
check "bench: --chart a name that is not UTF-8" 2 'UTF-8' \
  'exec "$BENCH" --chart-from "$EXAMPLES/example.json" --chart "$(printf "x\377.svg")"' '[ -z "$(ls)" ]'
check "bench: --json r.json --chart ./r.json" 2 'same file' \
  'exec "$BENCH" --level 0 --threads 1 --frames 1 --json r.json --chart ./r.json' '[ -z "$(ls)" ]'
check "bench: table to standard output on /dev/full" 1 'standard output' \
  'exec "$BENCH" --level 0 --threads 1 --frames 1 --warmup 0 --baseline none > /dev/full'

# --- the window's screenshot, on Qt's offscreen platform --------------------
shot='QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR=$D exec "$WINDOW" --screenshot-frames 2 --screenshot'
check "window: --screenshot /dev/full" 4 "full': No space left on device" "$full_case$shot \"\$FULL\"" 'test -c "$FULL"'
check "window: --screenshot a name that is not UTF-8" 2 'UTF-8' "$shot \"\$(printf 'x\\377.png')\"" '[ -z "$(ls)" ]'
check "window: --screenshot over an old picture on a full disk" 4 'No space left on device' "OLD=old; $full_disk"'
  mv s/r.svg s/w.png; QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR=$D "$WINDOW" --screenshot-frames 2 --screenshot s/w.png
  s=$?; cp s/w.png kept; ls -A s > left; umount s; exit $s' '[ "$(cat kept)" = old ] && [ "$(sort left | tr "\n" " ")" = "fill w.png " ]'

# --- small CPU sets --------------------------------------------------------
check "load: --self-test on two CPUs cannot tell which was wrong" 0 'cannot tell which CPU was wrong' \
  '[ -n "$CPU_B" ] || { echo "one usable CPU" >&2; exit 77; }
  exec taskset -c "$CPU_A,$CPU_B" "$LOAD" --duration 1 --self-test --quiet'
check "load: --self-test on one CPU: checked on the same CPU" 0 'cannot be put down to one' \
  'taskset -c "$CPU_A" "$LOAD" --duration 1 --self-test > table; s=$?; cat table >&2; exit $s' \
  'grep -q "a second rendering on the same CPU" table'

# --- a pids limit that refuses worker threads ------------------------------
check "load: --threads $workers under pids.max=$pids_max" 3 'cannot run.*Resource temporarily unavailable' \
  "$pids_limit"'
  limited "$LOAD" --duration 2 --threads '$workers '[ -z "$(ls)" ]'
check "bench: --threads $workers under pids.max=$pids_max" 1 'cannot run.*Resource temporarily unavailable' \
  "$pids_limit"'
  limited "$BENCH" --level 2 --threads '$workers '[ -z "$(ls)" ]'

# --- hostile --chart-from documents ----------------------------------------
row='{"engine":"corebounce","mode":"banded","level":10,"render_us":{"median":5}'
for doc in \
  "efficiency 1e300|{\"runs\":[$row,\"threads\":1,\"efficiency\":1e300}]}" \
  "threads 2000000000|{\"runs\":[$row,\"threads\":2000000000,\"efficiency\":1}]}" \
  "machine scaling 1e300|{\"context\":{\"machine_scaling\":[{\"threads\":1,\"efficiency\":1},{\"threads\":2,\"efficiency\":1e300}]},\"runs\":[$row,\"threads\":1}]}" \
  "machine scaling 1e7|{\"context\":{\"machine_scaling\":[{\"threads\":1,\"efficiency\":1},{\"threads\":2,\"efficiency\":1e7}]},\"runs\":[$row,\"threads\":1}]}"; do
  printf '%s' "${doc#*|}" >"$scratch/doc.json"
  check "bench: --chart-from with ${doc%%|*}" 1 'outside|out of range' \
    "exec \"\$BENCH\" --chart-from $scratch/doc.json --chart c.svg" '[ -z "$(ls)" ]'
done

# --- hostile speed-check documents -----------------------------------------
for doc in \
  'machine_scaling 5|{"context":{"machine_scaling":5},"runs":[]}' \
  'render_us "fast"|{"runs":[{"engine":"corebounce","mode":"banded","level":10,"threads":1,"render_us":"fast"}]}' \
  'an Infinity median|{"runs":[{"engine":"corebounce","mode":"banded","level":10,"threads":1,"render_us":{"median":Infinity}}]}' \
  'a NaN median|{"runs":[{"engine":"corebounce","mode":"banded","level":10,"threads":1,"render_us":{"median":NaN}}]}'; do
  n=$((${n:-0} + 1))
  printf '%s' "${doc#*|}" >"$scratch/speed-$n.json"
  check "speed-check: ${doc%%|*}" 2 '.' "exec \"\$SPEED\" $scratch/speed-$n.json"
done
check "speed-check: a million [" 2 '.' 'python3 -c "print(\"[\" * 1000000)" > d.json && exec "$SPEED" d.json'
check "speed-check: a 1 GiB file" 2 '64 MiB' 'truncate -s 1G d.json && exec "$SPEED" d.json'
check "speed-check: /dev/zero" 2 '.' 'exec "$SPEED" /dev/zero'
check "speed-check: --json the document it reads" 2 'names the document' \
  'cp "$EXAMPLES/example.json" d.json && cp d.json orig && exec "$SPEED" d.json --json ./d.json' 'cmp d.json orig'
check "speed-check: the table on /dev/full" 2 'table was lost.*No space left on device' \
  'exec "$SPEED" "$EXAMPLES/example.json" > /dev/full'
check "speed-check: --json over an old report on a full disk" 2 'v.json: No space left on device' "OLD=old; $full_disk"'
  mv s/r.svg s/v.json; "$SPEED" "$EXAMPLES/example.json" --json s/v.json > /dev/null; s=$?
  cp s/v.json kept; ls -A s > left; umount s; exit $s' '[ "$(cat kept)" = old ] && [ "$(sort left | tr "\n" " ")" = "fill v.json " ]'
check "speed-check: --json a device node" 1 '' "$root"'
  mknod n c 1 3 && exec "$SPEED" "$EXAMPLES/example.json" --json n > /dev/null' 'test -c n'

# --- crafted sprite images -------------------------------------------------
# A 64 x 64 24-bit picture whose pixel offset (bfOffBits) is 1,000,000.
check "bench: --images with a pixel offset past the file's end" 0 'Image0.bmp is not a readable BMP' \
  'python3 - <<EOF
import struct
pixels = bytes(64 * 64 * 3)
info = struct.pack("<IiiHHIIiiII", 40, 64, 64, 1, 24, 0, len(pixels), 2835, 2835, 0, 0)
head = struct.pack("<2sIHHI", b"BM", 14 + len(info) + len(pixels), 0, 0, 1000000)
open("Image0.bmp", "wb").write(head + info + pixels)
EOF
  exec "$BENCH" --images . --level 0 --threads 1 --frames 1 --warmup 0 --baseline none --quiet'

total=$((passed + failed + skipped))
echo "hostile cases: $total, $passed ok, $failed failed, $skipped skipped"
[ $failed = 0 ]
