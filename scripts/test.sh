#!/usr/bin/env bash
# Installs what is missing, builds and runs every test.
#   scripts/test.sh            the sanitizer build: AddressSanitizer + UndefinedBehaviorSanitizer
#                              at -O1, assertions on, warnings are errors (CI runs this: it
#                              covers the debug build's tests)
#   scripts/test.sh --debug    the plain debug build (-O0, warnings are errors)
#   scripts/test.sh --asan     the same as no option (kept for old habits)
# Both run the unit tests, the fuzz replays, the include checks and a short headless
# play of the game and its tools (the smoke.* tests).
#   scripts/test.sh --long     the long harness too (with either build): 1,000 SIGKILLs
#                              during saves, a 1,000-level soak, each fuzz target ten
#                              times as long (UC_LONG_TESTS=1; CI runs the short modes)
set -euo pipefail
cd "$(dirname "$0")/.."
preset=asan
for arg in "$@"; do
  case "$arg" in
    --asan) preset=asan ;;
    --debug) preset=debug ;;
    --long) export UC_LONG_TESTS=1 ;;
    *) echo "usage: scripts/test.sh [--debug] [--long]" >&2; exit 2 ;;
  esac
done
scripts/bootstrap.sh
scripts/deps.sh
# ccache (installed by bootstrap) keeps objects between runs; paths relative to the
# checkout let a fresh clone elsewhere use them too.
export CCACHE_BASEDIR=$PWD CCACHE_NOHASHDIR=true
jobs=$(nproc 2>/dev/null || echo 2)
cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset" -j "$jobs"
ctest --preset "$preset" -j "$jobs"
