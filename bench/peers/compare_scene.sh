#!/usr/bin/env bash
# The game's title and a played-back round against bench/peers/scene drawing the same frames, in
# one run under one X display: for each scene it records the frames (bench_scene record), then
# measures in turn the real runner (process CPU per wall second from /proc/PID/stat), the same
# frames live in bench_scene (CPU per wall second and frame time) and the LOVE peer (the same two
# figures), and prints the ratios ours / LOVE.
#
#   bench/peers/compare_scene.sh [-b BUILD_DIR] [-s SECONDS] [-n ROUNDS] [-t THREADS] [-d DISPLAY]
#
# BUILD_DIR defaults to build/bench (needs runner, bench_scene and peer_assets built there);
# without -d the script runs itself under xvfb-run on a free display. -t sets LP_NUM_THREADS for
# all three programs (without it the runner picks its own count and LOVE llvmpipe's default).
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=$root/build/bench
seconds=10
rounds=1
display=
threads=
while getopts "b:s:n:t:d:" opt; do
  case $opt in
    b) build=$(cd "$OPTARG" && pwd) ;;
    s) seconds=$OPTARG ;;
    n) rounds=$OPTARG ;;
    t) threads=$OPTARG ;;
    d) display=$OPTARG ;;
    *) echo "usage: $0 [-b BUILD_DIR] [-s SECONDS] [-n ROUNDS] [-t THREADS] [-d DISPLAY]" >&2; exit 2 ;;
  esac
done

if [[ -z $display ]]; then
  exec xvfb-run -a -s "-screen 0 1920x1080x24" "$0" -b "$build" -s "$seconds" -n "$rounds" \
    ${threads:+-t "$threads"} -d xvfb
fi
[[ $display != xvfb ]] && export DISPLAY=$display
if [[ -n $threads ]]; then
  export LP_NUM_THREADS=$threads
  echo "LP_NUM_THREADS=$threads for all three"
fi

for f in runner bench/bench_scene peer_assets/made.stamp data.win; do
  if [[ ! -e $build/$f ]]; then
    echo "missing $build/$f: ninja -C $build runner bench_scene peer_assets" >&2
    exit 1
  fi
done

work=$(mktemp -d)
runner_pid=
cleanup() {
  if [[ -n $runner_pid ]]; then kill "$runner_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
gunzip -c "$root/tests/fixtures/game/round.rec.gz" >"$work/round.rec"
cd "$build"  # the runner reads data.win from where it starts

ticks=$(getconf CLK_TCK)
cpu_ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
now() { date +%s.%N; }

# The real runner: started, left WARMUP seconds (the frames the recording skipped), then its
# process CPU over the measured seconds.
measure_runner() {
  local warmup=$1
  shift
  ./runner -noaudio "$@" >"$work/runner.log" 2>&1 &
  runner_pid=$!
  sleep "$warmup"
  local c0 t0 c1 t1
  c0=$(cpu_ticks "$runner_pid")
  t0=$(now)
  sleep "$seconds"
  c1=$(cpu_ticks "$runner_pid")
  t1=$(now)
  kill "$runner_pid"
  wait "$runner_pid" 2>/dev/null || true
  runner_pid=
  awk -v c="$((c1 - c0))" -v hz="$ticks" -v a="$t0" -v b="$t1" 'BEGIN {printf "%.3f", c / hz / (b - a)}'
}

field() { sed -n "s/.* $1 \([0-9.]*\).*/\1/p"; }

run_scene() {
  local name=$1 room=$2 skip=$3 warmup=$4
  shift 4
  local scene=$work/$name.lua
  "$build/bench/bench_scene" record --room "$room" --skip "$skip" --frames $((seconds * 60)) --out "$scene" \
    2> >(grep '^bench_scene' >&2) >/dev/null
  for ((r = 1; r <= rounds; r++)); do
    local runner_cpu ours peer
    runner_cpu=$(measure_runner "$warmup" "$@")
    ours=$("$build/bench/bench_scene" live --room "$room" --skip "$skip" --seconds "$seconds" 2>/dev/null | grep '^ours')
    peer=$(love "$here/scene" "$scene" "$build/peer_assets" "$seconds" 2>/dev/null | grep '^peer')
    local ours_cpu ours_ms peer_cpu peer_ms
    ours_cpu=$(field cpu_per_wall <<<"$ours")
    ours_ms=$(field frame_ms <<<"$ours")
    peer_cpu=$(field cpu_per_wall <<<"$peer")
    peer_ms=$(field frame_ms <<<"$peer")
    echo "$name round $r"
    echo "  runner        cpu_per_wall $runner_cpu"
    echo "  $ours"
    echo "  $peer"
    awk -v rc="$runner_cpu" -v oc="$ours_cpu" -v om="$ours_ms" -v pc="$peer_cpu" -v pm="$peer_ms" 'BEGIN {
      printf "  ratio ours/LOVE: cpu_per_wall runner %.2f, bench_scene %.2f; frame_ms %.2f\n", rc / pc, oc / pc, om / pm
    }'
  done
}

# The title from its 180th frame, the run's 204th (3.4 s in); the round from its 120th frame, the
# run's 718th (12 s in at 60 frames a second: the runner is given 15 s, the round runs 60 s).
run_scene title 0 180 4
run_scene round 2 120 15 -playback "$work/round.rec"
