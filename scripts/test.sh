#!/usr/bin/env bash
# Installs what is missing, builds and runs every test.
#   scripts/test.sh            debug build (warnings are errors)
#   scripts/test.sh --asan     AddressSanitizer + UndefinedBehaviorSanitizer build
set -euo pipefail
cd "$(dirname "$0")/.."
preset=debug
[[ "${1:-}" == "--asan" ]] && preset=asan
scripts/bootstrap.sh
jobs=$(nproc 2>/dev/null || echo 2)
cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset" -j "$jobs"
ctest --preset "$preset" -j "$jobs"
if [[ "$preset" == debug ]]; then
  # A short headless play: the game must start, run and exit cleanly.
  build/debug/src/app/undercover --demo >/dev/null
  build/debug/src/app/undercover --headless --scene showcase --frames 30 \
    --screenshot build/debug/showcase.png >/dev/null
  # The game itself, played from level 1 by a pointer script, with its trace.
  rm -rf build/debug/play_saves
  build/debug/src/app/undercover --headless --frames 360 --script tests/data/play_game.txt \
    --save-dir build/debug/play_saves --trace build/debug/play.jsonl \
    --screenshot build/debug/play.png >/dev/null
  grep -q '"ev":"saved","lv":2' build/debug/play.jsonl
  build/debug/src/app/undercover-scene check --all >/dev/null
  build/debug/src/app/undercover-levels --size 3 --passes 1 --from 1 --to 2 >/dev/null
fi
