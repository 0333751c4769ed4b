#!/usr/bin/env bash
# CPU of the game's window while its scene stands still, under Xvfb with the software
# renderer, beside a plain SDL window that only waits for events (bench_plain_window):
# the share of one core used and the wake-ups a second over MEASURE seconds, after
# SETTLE seconds for the scene's opening motion (the game's typing) to end and the
# sound device to rest. CPU time is the threads' run time in nanoseconds
# (/proc/PID/task/*/schedstat), not the 10 ms ticks of /proc/PID/stat.
#   bench/still_window.sh UNDERCOVER_EXE [SCENE] [SETTLE] [MEASURE] [PLAIN_WINDOW_EXE]
# The plain window defaults to bench_plain_window beside the build's bench/ folder.
# RENDER_DRIVER=opengl measures the GL renderer instead (software GL without a GPU).
set -euo pipefail
exe=$1
scene=${2:-game}
settle=${3:-8}
measure=${4:-10}
plain=${5:-$(dirname "$(dirname "$(dirname "$(readlink -f "$exe")")")")/bench/bench_plain_window}
command -v xvfb-run >/dev/null || { echo "needs xvfb-run (Debian package xvfb)"; exit 77; }
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cat >"$dir/run.sh" <<'INNER'
set -u
label=$1 settle=$2 measure=$3 dir=$4
shift 4
"$@" 2>"$dir/log" &
pid=$!
sleep "$settle"
# Run time in ns and context switches (each a wake-up), summed over the threads.
sample() {
  local ns=0 cs=0 t a b
  for t in /proc/$pid/task/*; do
    read -r a _ <"$t/schedstat" || continue
    b=$(awk '/ctxt_switches/ { s += $2 } END { print s }' "$t/status" 2>/dev/null || echo 0)
    ns=$((ns + a)) cs=$((cs + b))
  done
  echo "$ns $cs"
}
read -r n0 c0 < <(sample)
s0=$(date +%s.%N)
sleep "$measure"
read -r n1 c1 < <(sample)
s1=$(date +%s.%N)
kill -TERM "$pid"
wait "$pid" || true
awk -v n="$((n1 - n0))" -v c="$((c1 - c0))" -v a="$s0" -v b="$s1" -v l="$label" \
  'BEGIN { printf "%-28s %.3f %% of a core, %.1f wake-ups a second over %.1f s\n", l, 100 * n / 1e9 / (b - a), c / (b - a), b - a }'
INNER
run() {
  env -u SDL_VIDEODRIVER SDL_RENDER_DRIVER="${RENDER_DRIVER:-software}" SDL_FRAMEBUFFER_ACCELERATION=0 \
    SDL_AUDIODRIVER=dummy xvfb-run -a -s "-screen 0 1080x1920x24" bash "$dir/run.sh" "$@"
}
run "still window, $scene scene:" "$settle" "$measure" "$dir" "$exe" --scene "$scene" --save-dir "$dir/save"
if [ -x "$plain" ]; then
  run "plain SDL window:" "$settle" "$measure" "$dir" "$plain"
else
  echo "no plain SDL window to compare ($plain; build the target bench_plain_window)"
fi
