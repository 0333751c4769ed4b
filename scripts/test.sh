#!/usr/bin/env bash
# Installs what is missing, builds and runs every test.
#   scripts/test.sh            debug build (warnings are errors)
#   scripts/test.sh --asan     AddressSanitizer + UndefinedBehaviorSanitizer build
#   scripts/test.sh --long     the long harness too (with either build): 1,000 SIGKILLs
#                              during saves, a 1,000-level soak, each fuzz target ten
#                              times as long (UC_LONG_TESTS=1; CI runs the short modes)
set -euo pipefail
cd "$(dirname "$0")/.."
preset=debug
for arg in "$@"; do
  case "$arg" in
    --asan) preset=asan ;;
    --long) export UC_LONG_TESTS=1 ;;
    *) echo "usage: scripts/test.sh [--asan] [--long]" >&2; exit 2 ;;
  esac
done
scripts/bootstrap.sh
scripts/deps.sh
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
  build/debug/src/app/undercover --headless --frames 380 --script tests/data/play_game.txt \
    --save-dir build/debug/play_saves --trace build/debug/play.jsonl \
    --screenshot build/debug/play.png >/dev/null
  grep -q '"ev":"saved","lv":2' build/debug/play.jsonl
  build/debug/src/app/undercover-scene check --all >/dev/null
  build/debug/src/app/undercover-levels --size 3 --passes 1 --from 1 --to 2 >/dev/null
fi
