#!/usr/bin/env bash
# Where the site's wasm bytes go, by library and by source folder, and its largest
# functions (docs/web.md, "Where the wasm's bytes go"):
#   scripts/wasm_sizes.sh          builds the site (scripts/web.sh), then the same game
#                                  linked with function names kept in build/web/profile,
#                                  and prints the tables
#   UC_WASM_SIZES_ALL=1 ...        also every function, largest first
# What is shipped stays as it is: the names are only in the profiling build's wasm.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
web=$root/build/web
scripts/web.sh
# wasm-objdump reads the code section; binaryen's wasm-opt comes with emscripten.
scripts/bootstrap.sh wabt binaryen
export NODE_PATH=/usr/share/nodejs CCACHE_BASEDIR=$root CCACHE_NOHASHDIR=true
jobs=$(nproc 2>/dev/null || echo 2)
((jobs > 4)) && jobs=4
# The web preset's build with one more link flag, in a folder of its own.
cmake --preset web -B "$web/profile" -DCMAKE_EXE_LINKER_FLAGS=--profiling-funcs \
  >"$web/configure-profile.log" 2>&1 || { tail -40 "$web/configure-profile.log"; exit 1; }
cmake --build "$web/profile" -j "$jobs" --target undercover >"$web/build-profile.log" 2>&1 ||
  { tail -40 "$web/build-profile.log"; exit 1; }
python3 scripts/wasm_sizes.py "$web/profile/src/app/undercover.wasm" "$web/site/undercover.wasm" \
  "$web/profile" "$(readlink -f "$web/prefix")" "$(readlink -f "$web/emcache")"
