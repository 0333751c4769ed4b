#!/usr/bin/env bash
# The game itself, played from level 1 by a pointer script with a fresh save: it must
# run and exit cleanly and save level 2 on the way (ctest smoke.PlayFromLevelOne).
#   smoke_play.sh UNDERCOVER_EXE SCRIPT OUT_PREFIX
set -euo pipefail
exe=$1
script=$2
out=$3
rm -rf "${out}_saves"
"$exe" --headless --frames 380 --script "$script" --save-dir "${out}_saves" \
  --trace "$out.jsonl" --screenshot "$out.png" >/dev/null
if ! grep -q '"ev":"saved","lv":2' "$out.jsonl"; then
  echo "FAILED: the play did not save level 2 ($out.jsonl)"
  exit 1
fi
echo "played to level 2: $out.png, $out.jsonl"
