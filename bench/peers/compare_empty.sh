#!/usr/bin/env bash
# A waiting game's cost, in one run under one X display: the runner on an empty room (480 x 384,
# room speed 60, nothing in it: bench/peers/empty_room.json, built by the data-file builder)
# against bench/peers/empty, a LOVE window of the same size cleared and presented sixty times a
# second, as whole-process CPU per wall second over SECONDS after WARMUP, and the ratio ours /
# LOVE; then the real game left idle over its first 6 s, start-up included, as a share of a
# core, under the display and headless, and the empty room's first 6 s headless beside it (the
# share of that figure there before any game content).
#
#   bench/peers/compare_empty.sh [-b BUILD_DIR] [-s SECONDS] [-w WARMUP] [-n ROUNDS] [-d DISPLAY]
#
# BUILD_DIR defaults to build/bench (needs runner, wadbuild and data.win there: ninja -C build/bench
# runner wadbuild game_data); without -d the script runs itself under xvfb-run on a free display.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=$root/build/bench
seconds=10
warmup=2
rounds=1
display=
while getopts "b:s:w:n:d:" opt; do
  case $opt in
    b) build=$(cd "$OPTARG" && pwd) ;;
    s) seconds=$OPTARG ;;
    w) warmup=$OPTARG ;;
    n) rounds=$OPTARG ;;
    d) display=$OPTARG ;;
    *) echo "usage: $0 [-b BUILD_DIR] [-s SECONDS] [-w WARMUP] [-n ROUNDS] [-d DISPLAY]" >&2; exit 2 ;;
  esac
done

if [[ -z $display ]]; then
  exec xvfb-run -a -s "-screen 0 1920x1080x24" "$0" -b "$build" -s "$seconds" -w "$warmup" -n "$rounds" -d xvfb
fi
[[ $display != xvfb ]] && export DISPLAY=$display

for f in runner tools/wadbuild/wadbuild data.win; do
  if [[ ! -e $build/$f ]]; then
    echo "missing $build/$f: ninja -C $build runner wadbuild game_data" >&2
    exit 1
  fi
done

work=$(mktemp -d)
pid=
cleanup() {
  if [[ -n $pid ]]; then kill "$pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
"$build/tools/wadbuild/wadbuild" "$here/empty_room.json" -o "$work/empty.win" >/dev/null

ticks=$(getconf CLK_TCK)
cpu_ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
now() { date +%s.%N; }

# Process CPU per wall second of a command from START seconds after it began, over SPAN seconds
# (START 0: from its start, which the sleep counts from the fork).
measure() {
  local start=$1 span=$2
  shift 2
  local t0 c0=0
  "$@" >"$work/run.log" 2>&1 &
  pid=$!
  t0=$(now)
  if [[ $start != 0 ]]; then
    sleep "$start"
    c0=$(cpu_ticks "$pid")
    t0=$(now)
  fi
  sleep "$span"
  local c1 t1
  c1=$(cpu_ticks "$pid")
  t1=$(now)
  kill "$pid"
  wait "$pid" 2>/dev/null || true
  pid=
  awk -v c="$((c1 - c0))" -v hz="$ticks" -v a="$t0" -v b="$t1" 'BEGIN {printf "%.3f", c / hz / (b - a)}'
}

cd "$build"  # the runner reads data.win from where it starts
for ((r = 1; r <= rounds; r++)); do
  ours=$(measure "$warmup" "$seconds" ./runner -noaudio -game "$work/empty.win")
  ours_headless=$(measure "$warmup" "$seconds" env -u DISPLAY ./runner -noaudio -game "$work/empty.win")
  peer=$(love "$here/empty" "$warmup" "$seconds" 2>/dev/null | grep '^peer')
  peer_cpu=$(sed -n 's/.* cpu_per_wall \([0-9.]*\).*/\1/p' <<<"$peer")
  game=$(measure 0 6 ./runner -noaudio)
  game_headless=$(measure 0 6 env -u DISPLAY ./runner -noaudio)
  floor_headless=$(measure 0 6 env -u DISPLAY ./runner -noaudio -game "$work/empty.win")
  echo "round $r"
  echo "  empty room    runner cpu_per_wall $ours (headless $ours_headless)"
  echo "  $peer"
  awk -v o="$ours" -v p="$peer_cpu" 'BEGIN {printf "  ratio ours/LOVE: cpu_per_wall %.2f (goal <= 1)\n", o / p}'
  awk -v g="$game" -v h="$game_headless" \
    'BEGIN {printf "  idle game, first 6 s with start-up: %.1f%% of a core (headless %.1f%%; goal < 5%%)\n", g * 100, h * 100}'
  awk -v f="$floor_headless" \
    'BEGIN {printf "  empty room, first 6 s with start-up, headless: %.1f%% (what the engine and the platform take before any game)\n", f * 100}'
done
