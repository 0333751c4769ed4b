#!/usr/bin/env bash
# CPU of the game's window while its scene stands still, under Xvfb with the software
# renderer: the share of one core used over MEASURE seconds, after SETTLE seconds for
# the scene's opening motion (the game's typing) to end.
#   bench/still_window.sh UNDERCOVER_EXE [SCENE] [SETTLE] [MEASURE]
# RENDER_DRIVER=opengl measures the GL renderer instead (software GL without a GPU).
set -euo pipefail
exe=$1
scene=${2:-game}
settle=${3:-8}
measure=${4:-10}
command -v xvfb-run >/dev/null || { echo "needs xvfb-run (Debian package xvfb)"; exit 77; }
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cat >"$dir/run.sh" <<'INNER'
set -u
exe=$1 scene=$2 settle=$3 measure=$4 dir=$5
"$exe" --scene "$scene" --save-dir "$dir/save" 2>"$dir/log" &
pid=$!
sleep "$settle"
ticks() { awk '{print $14 + $15}' "/proc/$pid/stat"; }
hz=$(getconf CLK_TCK)
t0=$(ticks)
s0=$(date +%s.%N)
sleep "$measure"
t1=$(ticks)
s1=$(date +%s.%N)
kill -TERM "$pid"
wait "$pid" || true
awk -v t="$((t1 - t0))" -v hz="$hz" -v a="$s0" -v b="$s1" -v s="$scene" \
  'BEGIN { printf "still window, %s scene: %.2f %% of a core over %.1f s\n", s, 100 * t / hz / (b - a), b - a }'
INNER
env -u SDL_VIDEODRIVER SDL_RENDER_DRIVER="${RENDER_DRIVER:-software}" SDL_FRAMEBUFFER_ACCELERATION=0 \
  SDL_AUDIODRIVER=dummy xvfb-run -a -s "-screen 0 1080x1920x24" \
  bash "$dir/run.sh" "$exe" "$scene" "$settle" "$measure" "$dir"
