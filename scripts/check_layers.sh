#!/usr/bin/env bash
# Checks that every include of a source file under src/ and examples/ points down the
# layers, whose order is written once, in src/layers.txt (docs/layers.md): one rank per
# line from the bottom, the layers of a line side by side.
#
# A file may include headers of its own layer and of the layers below it; layers of one
# rank do not include each other. The SDL back end engine/sdl sits on the engine alone
# and is included only by itself, by the shell and by app; SDL's own headers are
# included only in engine/sdl. An example (examples/<name>/) is a game on the framework
# alone: it includes the layers below the game and the shell, nothing of this game,
# its platform, app or the SDL back end. Includes name the layer ("model/node.h"); a path climbing out with ".." is
# refused, as is a folder of src/ the order does not know. The build refuses the same
# includes (each layer's include root, cmake/Layers.cmake); this check names them all
# at once, with the rule each breaks.
#
#   scripts/check_layers.sh [root]     checks root/src and root/examples (default: this checkout)
#   scripts/check_layers.sh --self-test    checks that the check refuses what it should
#
# Exits 0 when every include points down, 1 listing each one that does not.
set -euo pipefail
order_file="$(cd "$(dirname "$0")/.." && pwd)/src/layers.txt"
# The order as "layer:rank" words, and as one line for the messages.
ranks=$(awk '!/^[[:space:]]*(#|$)/ { for (i = 1; i <= NF; ++i) printf "%s:%d ", $i, r; ++r }' "$order_file")
order_line=$(awk '!/^[[:space:]]*(#|$)/ { line = $1; for (i = 2; i <= NF; ++i) line = line ", " $i; out = out (out ? " < " : "") line } END { print out }' "$order_file")

self_test() {
  tmp=$(mktemp -d)
  trap 'rm -rf "$tmp"' EXIT
  local -A files=(
    # Refused: each line names the fault it must be reported for.
    [src/model/up.cpp]='#include "scene/qav.h"'
    [src/engine/up.h]='#include "frame/fun.h"'
    [src/frame/up.cpp]='  #  include "anim/tween.h"'
    [src/game/peer.cpp]='#include "platform/safe_area.h"'
    [src/platform/peer.cpp]='#include "game/level_rules.h"'
    [src/scene/sdl.cpp]='#include "engine/sdl/video.h"'
    [src/engine/sdl_core.cpp]='#include "engine/sdl/audio.h"'
    [src/engine/sdl/up.cpp]='#include "frame/fun.h"'
    [src/anim/sdl.cpp]='#include <SDL.h>'
    [src/scene/climb.cpp]='#include "../model/node.h"'
    [src/platform/vendor/up.cpp]='#include "game/zada.h"'
    [src/scene/vendor.cpp]='#include "platform/vendor/reward_ad.h"'
    [src/samples/peer.cpp]='#include "platform/vendor/reward_ad.h"'
    [src/newlayer/x.cpp]='#include "engine/log.h"'
    [src/shell/peer.cpp]='#include "game/trace.h"'
    [src/shell/vendor.cpp]='#include "platform/vendor/reward_ad.h"'
    [examples/lights/game.cpp]='#include "game/trace.h"'
    [examples/lights/vendor.cpp]='#include "platform/vendor/reward_ad.h"'
    [examples/lights/app.cpp]='#include "app/game_main.h"'
    [examples/lights/sdl.cpp]='#include "engine/sdl/video.h"'
    # Accepted.
    [src/scene/down.cpp]='#include "model/node.h"'
    [src/scene/own.cpp]='#include "scene/qav.h"'
    [src/game/vendor.cpp]='#include "platform/vendor/reward_ad.h"'
    [src/platform/vendor/scene.cpp]='#include "scene/qav_ai.h"'
    [src/game/shell.cpp]='#include "shell/shell.h"'
    [src/app/sdl.cpp]='#include "engine/sdl/video.h"'
    [src/engine/sdl/sdl.cpp]='#include <SDL.h>'
    [src/engine/sdl/core.cpp]='#include "engine/object.h"'
    [src/platform/vendor/down.cpp]='#include "frame/qav_main.h"'
    [src/frame/system.cpp]='#include <vector>'
    [src/frame/comment.cpp]='// #include "scene/qav.h"'
    [src/model/local.cpp]='#include "local.h"'
    [src/shell/sdl.cpp]='#include "engine/sdl/video.h"'
    [src/shell/down.cpp]='#include "scene/qav.h"'
    [examples/lights/shell.cpp]='#include "shell/shell.h"'
    [examples/lights/scene.cpp]='#include "scene/qav.h"'
    [examples/lights/own.cpp]='#include "lights.h"'
  )
  local f
  for f in "${!files[@]}"; do
    mkdir -p "$tmp/$(dirname "$f")"
    printf '%s\n' "${files[$f]}" >"$tmp/$f"
  done
  local out rc=0
  out=$("$0" "$tmp" 2>&1) || rc=$?
  local bad=0
  if [[ $rc -ne 1 ]]; then
    echo "self-test: the check exited $rc on a tree with upward includes (want 1)"
    bad=1
  fi
  for f in src/model/up.cpp src/engine/up.h src/frame/up.cpp src/game/peer.cpp \
    src/platform/peer.cpp src/scene/sdl.cpp src/engine/sdl_core.cpp src/engine/sdl/up.cpp \
    src/anim/sdl.cpp src/scene/climb.cpp src/platform/vendor/up.cpp src/scene/vendor.cpp \
    src/samples/peer.cpp src/newlayer/x.cpp src/shell/peer.cpp src/shell/vendor.cpp \
    examples/lights/game.cpp examples/lights/app.cpp examples/lights/sdl.cpp \
    examples/lights/vendor.cpp; do
    if ! grep -q "^$f:" <<<"$out"; then
      echo "self-test: not reported: $f (${files[$f]})"
      bad=1
    fi
  done
  for f in src/scene/down.cpp src/scene/own.cpp src/game/vendor.cpp src/game/shell.cpp \
    src/platform/vendor/scene.cpp src/app/sdl.cpp src/engine/sdl/sdl.cpp src/engine/sdl/core.cpp \
    src/platform/vendor/down.cpp src/frame/system.cpp src/frame/comment.cpp src/model/local.cpp \
    src/shell/sdl.cpp src/shell/down.cpp examples/lights/shell.cpp examples/lights/scene.cpp \
    examples/lights/own.cpp; do
    if grep -q "^$f:" <<<"$out"; then
      echo "self-test: wrongly reported: $f (${files[$f]})"
      bad=1
    fi
  done
  if [[ $bad -ne 0 ]]; then
    printf 'self-test: the check said:\n%s\n' "$out"
    exit 1
  fi
  echo "self-test: every upward include refused, every downward one accepted"
}

if [[ "${1:-}" == "--self-test" ]]; then
  self_test
  exit 0
fi

root=${1:-"$(dirname "$0")/.."}
cd "$root"
if [[ ! -d src ]]; then
  echo "check_layers: no src/ under $root" >&2
  exit 2
fi

# Every include line of every source file, as path:line:text. A file without any is
# not listed, and has nothing to check.
dirs=(src)
[[ -d examples ]] && dirs+=(examples)
lines=$(find "${dirs[@]}" -type f \( -name '*.h' -o -name '*.hpp' -o -name '*.cpp' -o -name '*.cc' \
  -o -name '*.inl' \) -print0 | sort -z |
  xargs -0 -r grep -nHE '^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"]' || true)

awk -v ranks="$ranks" -v order="$order_line" '
BEGIN {
  # The rank of each layer, from the bottom; layers of one rank sit side by side.
  n = split(ranks, pairs, " ")
  for (i = 1; i <= n; ++i) {
    split(pairs[i], kv, ":")
    rank[kv[1]] = kv[2]
  }
  bad = 0
}
# The layer of a path below src/ ("model/node.h"), or "" when its folder is unknown.
function layer_of(path,   parts, k) {
  k = split(path, parts, "/")
  if (k < 2) return ""
  if (parts[1] == "engine" && parts[2] == "sdl" && k >= 3) return "engine/sdl"
  if (parts[1] == "platform" && parts[2] == "vendor" && k >= 3) return "platform/vendor"
  if (parts[1] in rank) return parts[1]
  return ""
}
function report(msg) {
  print file ":" line ": " msg
  bad = 1
}
NF == 0 { next }
{
  # path:line:text, the text possibly holding colons of its own.
  file = $0; sub(/:.*/, "", file)
  rest = substr($0, length(file) + 2)
  line = rest; sub(/:.*/, "", line)
  text = substr(rest, length(line) + 2)

  if (file ~ /^examples\//) {
    from = "examples"
  } else {
    from = layer_of(substr(file, 5))
  }
  if (from == "") {
    report("a folder of src/ that is not a layer (add it to src/layers.txt and docs/layers.md)")
    next
  }

  target = text
  sub(/^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"]/, "", target)
  sub(/[>"].*$/, "", target)

  if (target ~ /^SDL/ || target ~ /^SDL2\//) {
    if (from != "engine/sdl") report(from " includes <" target ">: only engine/sdl includes SDL")
    next
  }
  if (target ~ /(^|\/)\.\.(\/|$)/) {
    report(from " includes \"" target "\": name the layer (\"model/node.h\"), do not climb with ..")
    next
  }
  to = layer_of(target)
  if (to == "" || to == from) next   # system headers, same folder, own layer

  if (from == "examples") {
    # The framework is every layer below the rank of the stand-ins, and the shell beside them.
    if (to == "engine/sdl" || (to != "shell" && rank[to] >= rank["platform/vendor"]))
      report("an example includes " target ": an example stands on the framework and the shell alone")
    next
  }

  if (to == "engine/sdl") {
    if (from != "app" && from != "shell")
      report(from " includes " target ": only engine/sdl, shell and app include the SDL back end")
    next
  }
  if (from == "engine/sdl") {
    if (to != "engine") report("engine/sdl includes " target ": the SDL back end sits on the engine alone")
    next
  }
  if (rank[to] > rank[from]) {
    report(from " includes " target ": " to " is above " from)
  } else if (rank[to] == rank[from]) {
    report(from " includes " target ": " to " and " from " sit side by side and do not include each other")
  }
}
END {
  if (bad) {
    print "check_layers: includes must point down the layers: " order " (src/layers.txt, docs/layers.md)"
    exit 1
  }
}
' <<<"$lines"
