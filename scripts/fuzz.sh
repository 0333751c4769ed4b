#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a while on its corpus.
#   scripts/fuzz.sh [seconds per target, default 60]
# (The test suite runs the same targets for a few seconds each through a replay
# driver, as the ctest cases fuzz.<name>.) A crash leaves crash-* in the working
# folder: add it to fuzz/corpus/<name>/ once it is fixed.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
scripts/bootstrap.sh clang libclang-rt-14-dev
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$(nproc 2>/dev/null || echo 2)"
for bin in build/fuzz/fuzz/fuzz_*; do
  name=${bin##*/fuzz_}
  mkdir -p "build/fuzz/corpus/$name"
  echo "fuzz: $name for ${seconds}s"
  # Long inputs reach the readers' nesting limits and long button chains.
  "$bin" -max_total_time="$seconds" -max_len=65536 "build/fuzz/corpus/$name" "fuzz/corpus/$name"
done
