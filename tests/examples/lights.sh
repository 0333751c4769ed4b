#!/usr/bin/env bash
# The lights example on the shell alone (ctest examples.LightsPlaysHeadless): a pointer
# script puts the board out in two taps, the frames drawn are the expected pictures,
# the best game goes into a save folder named after the example (never undercover's),
# and the next start reads it back. Under Xvfb, where it is installed, the same taps in a
# real window draw the same picture.
#   lights.sh LIGHTS_EXE EXPECTED_DIR OUT_DIR
set -euo pipefail
exe=$1
expected=$2
out=$3
rm -rf "$out"
mkdir -p "$out"
# The save folder is the shell's default for the app, under a data home of our own.
run() { env -u UC_SAVE_DIR XDG_DATA_HOME="$out/data" "$exe" --headless "$@" >/dev/null; }
# Top-left corner, then bottom-right: canvas pixels, y up.
printf '%s\n' '10 press 220 1220' '11 release 220 1220' '20 press 860 580' '21 release 860 580' \
  >"$out/taps.txt"
run --frames 30 --script "$out/taps.txt" --screenshot-at "15:$out/one_tap.png" \
  --screenshot "$out/solved.png"
run --frames 2 --screenshot "$out/best_kept.png"
bad=0
for shot in one_tap solved best_kept; do
  if ! cmp -s "$expected/$shot.png" "$out/$shot.png"; then
    echo "FAILED: $out/$shot.png differs from $expected/$shot.png"
    bad=1
  fi
done
if [[ ! -f "$out/data/lights/save.sqlite3" ]]; then
  echo "FAILED: no save in $out/data/lights"
  bad=1
fi
if [[ -e "$out/data/undercover" ]]; then
  echo "FAILED: the example wrote into undercover's save folder"
  bad=1
fi
if command -v xvfb-run >/dev/null && command -v Xvfb >/dev/null; then
  # The software renderer draws the offscreen one's pixels (tests/engine/sdl/real_window.sh).
  env -u SDL_VIDEODRIVER -u UC_SAVE_DIR XDG_DATA_HOME="$out/window_data" SDL_RENDER_DRIVER=software \
    SDL_FRAMEBUFFER_ACCELERATION=0 SDL_AUDIODRIVER=dummy xvfb-run -a -s "-screen 0 1080x1920x24" \
    "$exe" --window 1080x1920 --frames 30 --step 0.0166667 --script "$out/taps.txt" \
    --screenshot "$out/window.png" 2>"$out/window.log"
  if ! cmp -s "$expected/solved.png" "$out/window.png"; then
    echo "FAILED: the window drew $out/window.png, not $expected/solved.png"
    bad=1
  fi
fi
[[ $bad -eq 0 ]] && echo "lights: two taps, best kept in $out/data/lights"
exit $bad
