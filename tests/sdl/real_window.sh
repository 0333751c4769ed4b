#!/usr/bin/env bash
# Runs the game in a real window under Xvfb for a few frames, then checks that the
# window's canvas matches a headless run of the same frames pixel for pixel; then real
# clicks, a press, release and move reaching the game in one frame, and the keyboard.
#   real_window.sh UNDERCOVER_EXE OUT_DIR
set -euo pipefail
exe=$1
out=$2
if ! command -v xvfb-run >/dev/null || ! command -v Xvfb >/dev/null; then
  echo "SKIPPED: Xvfb is not installed (Debian package xvfb); no real-window test"
  exit 77
fi
mkdir -p "$out"
rm -f "$out"/*.png
printf '4 press 540 360\n6 release 540 360\n' >"$out/press.script"
common=(--scene showcase --frames 12 --step 0.0166667 --script "$out/press.script")
# The software renderer draws the same pixels as the offscreen one; without
# framebuffer acceleration it writes to X directly and loads no OpenGL.
env -u SDL_VIDEODRIVER SDL_RENDER_DRIVER=software SDL_FRAMEBUFFER_ACCELERATION=0 SDL_AUDIODRIVER=dummy \
  xvfb-run -a -s "-screen 0 1080x1920x24" \
  "$exe" "${common[@]}" --window 1080x1920 --screenshot "$out/window.png" 2>"$out/window.log" ||
  { cat "$out/window.log"; echo "FAILED: the window run"; exit 1; }
"$exe" --headless "${common[@]}" --screenshot "$out/headless.png" >"$out/headless.log" 2>&1 ||
  { cat "$out/headless.log"; echo "FAILED: the headless run"; exit 1; }
if ! cmp -s "$out/window.png" "$out/headless.png"; then
  echo "FAILED: the window's canvas differs from the headless one ($out/window.png, $out/headless.png)"
  exit 1
fi
echo "window and headless canvases match"

# Real input: a click in a letterbox bar does nothing, a click on the button runs its
# action once. A 700x960 window shows the canvas at half size with 80-pixel bars.
if ! command -v xdotool >/dev/null; then
  echo "SKIPPED: xdotool is not installed; no real-input check"
  exit 0
fi
cat >"$out/clicks.sh" <<'INNER'
set -u
"$1" --scene showcase --window 700x960 2>"$2/clicks.log" &
game=$!
wid=$(timeout 20 xdotool search --sync --onlyvisible --class undercover | head -1)
[[ -n "$wid" ]] || { echo "no game window appeared" >&2; kill "$game"; exit 1; }
sleep 0.5
# The bar, then the button: canvas (540, 360) is window (80 + 270, (1920 - 360) / 2).
xdotool mousemove --window "$wid" 40 780 click 1
sleep 0.3
xdotool mousemove --window "$wid" 350 780 mousedown 1
sleep 0.2
xdotool mouseup 1
sleep 0.5
# SDL turns SIGTERM into its quit event: the game must leave its loop cleanly.
kill -TERM "$game"
wait "$game"
INNER
# Runs $out/NAME.sh (xdotool steps around the game) under Xvfb; its log is $out/NAME.log.
under_x() {
  env -u SDL_VIDEODRIVER SDL_RENDER_DRIVER=software SDL_FRAMEBUFFER_ACCELERATION=0 \
    SDL_AUDIODRIVER=dummy xvfb-run -a -s "-screen 0 1080x1920x24" bash "$out/$1.sh" "$exe" "$out" ||
    { cat "$out/$1.log"; echo "FAILED: the $2"; exit 1; }
}
under_x clicks "clicking run"
actions=$(grep -c "按钮被按下" "$out/clicks.log" || true)
if [[ "$actions" != 1 ]]; then
  cat "$out/clicks.log"
  echo "FAILED: the button's action ran $actions times, not once"
  exit 1
fi
echo "a click in the bar was ignored, a click on the button ran its action once"

# One frame's press, release and move, then the keyboard alone, on the game scene. The
# game is stopped (SIGSTOP) while xdotool sends a press, a release and a move, so all
# three reach it in one frame; the release must be judged where it happened. In a
# 540x960 window canvas (x, y) is window (x / 2, (1920 - y) / 2).
cat >"$out/game.sh" <<'INNER'
set -u
exe=$1; out=$2
rm -rf "$out/save" "$out/trace.jsonl"; mkdir -p "$out/save"
"$exe" --scene game --window 540x960 --save-dir "$out/save" --trace "$out/trace.jsonl" \
  2>"$out/game.log" &
game=$!
wid=$(timeout 20 xdotool search --sync --onlyvisible --class undercover | head -1)
[[ -n "$wid" ]] || { echo "no game window appeared" >&2; kill "$game"; exit 1; }
sleep 1
# A new player meets the tutorial first: its "知道了" at canvas (540, 250) starts level 1.
xdotool mousemove --window "$wid" 270 835 click 1
sleep 1.5
sameframe() {
  kill -STOP "$game"
  xdotool mousemove --window "$wid" "$1" "$2" mousedown 1 mouseup 1 mousemove --window "$wid" 50 50
  sleep 0.2
  kill -CONT "$game"
}
sameframe 270 263   # level 1's undercover, canvas (540, 1394)
sleep 2
sameframe 270 587   # the end window's next-level button, canvas (540, 745)
sleep 1.5
# Level 2's undercover is the top-left cell, where the first key shows the focus.
xdotool key --window "$wid" Right
sleep 0.3
xdotool key --window "$wid" Return
sleep 2.2
xdotool key --window "$wid" Return
sleep 0.8
kill -TERM "$game"
wait "$game"
INNER
under_x game "game run"
for lv in 2 3; do
  if ! grep -q "\"ev\":\"saved\",\"lv\":$lv}" "$out/trace.jsonl"; then
    cat "$out/trace.jsonl"
    echo "FAILED: level $lv was never saved (2: the one-frame click, 3: the keyboard)"
    exit 1
  fi
done
echo "a press, release and move in one frame pressed the button; the keyboard played a level"
