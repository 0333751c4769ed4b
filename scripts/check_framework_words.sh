#!/usr/bin/env bash
# Checks that the framework's sources hold none of this game's words: the framework is
# the layers of src/layers.txt below the game's rank, but for the engine, the vendor
# stand-ins and the samples (the folders of uc_framework). A game registers its words with the
# framework (docs/layers.md, "What a game registers"); finding one in the framework
# means the framework knows this game.
#
#   scripts/check_framework_words.sh [root]     checks root/src (default: this checkout)
#   scripts/check_framework_words.sh --self-test    checks that the check finds them
#
# Exits 0 when the framework is clean, 1 listing every line that names the game.
set -euo pipefail

# The game's words, one extended regular expression a line, each with what it is.
words() {
  cat <<'WORDS'
n_zada|the undercover flag
[Uu]ndercover|the game's name and its board's flag
Zada|the game's board
GameBoard|the game's board
\b_save\b|the game's saved properties
\bheros\b|a saved property of the game
"lv"|a saved property of the game
click_btn|the game's button sound
pelmox|oooooooo|kkkkk|the game's sample data tables
NewBehaviourScript|\bDui1?\b|the sample scripts
frame/samples|the sample scripts
platform/vendor|vendor::|the vendor stand-ins
QavAi_|the game's button actions
WORDS
}

self_test() {
  tmp=$(mktemp -d)
  trap 'rm -rf "$tmp"' EXIT
  mkdir -p "$tmp/src/engine" "$tmp/src/frame" "$tmp/src/scene" "$tmp/src/platform/vendor" \
    "$tmp/src/game"
  printf 'engine\nframe\nscene\nplatform/vendor\ngame\n' >"$tmp/src/layers.txt"
  printf 'int a = Setting::n_zada;\n' >"$tmp/src/frame/flag.cpp"
  printf '#include "platform/vendor/reward_ad.h"\n' >"$tmp/src/scene/ad.cpp"
  printf 'void f() { play("click_btn"); }\n' >"$tmp/src/scene/btn.h"
  # Outside the framework the game's words are at home.
  printf 'struct Zada {}; int lv = _save::lv();\n' >"$tmp/src/game/zada.cpp"
  printf 'namespace uc::vendor {}\n' >"$tmp/src/platform/vendor/ad.cpp"
  printf '// ~/.local/share/undercover\n' >"$tmp/src/engine/save.cpp"
  # A word inside another name is not the word.
  printf 'int my_save_count = 0; bool isHeroes;\n' >"$tmp/src/frame/clean.cpp"
  local out rc=0
  out=$("$0" "$tmp" 2>&1) || rc=$?
  local bad=0
  [[ $rc -eq 1 ]] || { echo "self-test: exited $rc on a framework with game words (want 1)"; bad=1; }
  for f in src/frame/flag.cpp src/scene/ad.cpp src/scene/btn.h; do
    grep -q "^$f:" <<<"$out" || { echo "self-test: not reported: $f"; bad=1; }
  done
  for f in src/game/zada.cpp src/platform/vendor/ad.cpp src/engine/save.cpp src/frame/clean.cpp; do
    if grep -q "^$f:" <<<"$out"; then echo "self-test: wrongly reported: $f"; bad=1; fi
  done
  if [[ $bad -ne 0 ]]; then
    printf 'self-test: the check said:\n%s\n' "$out"
    exit 1
  fi
  echo "self-test: the game's words are found in the framework and only there"
}

if [[ "${1:-}" == "--self-test" ]]; then
  self_test
  exit 0
fi

root=${1:-"$(dirname "$0")/.."}
cd "$root"
if [[ ! -f src/layers.txt ]]; then
  echo "check_framework_words: no src/layers.txt under $root" >&2
  exit 2
fi
# The framework's folders: the layers below the game's rank but the engine and the
# libraries that sit on the framework (the vendor stand-ins, the samples), wherever
# they are ranked.
folders=$(awk '!/^[[:space:]]*(#|$)/ {
  for (i = 1; i <= NF; ++i) if ($i == "game") exit
  for (i = 1; i <= NF; ++i)
    if ($i != "engine" && $i != "platform/vendor" && $i != "samples") print "src/" $i
}' src/layers.txt)
if [[ -z "$folders" ]]; then
  echo "check_framework_words: src/layers.txt names no framework layer" >&2
  exit 2
fi

bad=0
while IFS= read -r entry; do
  what=${entry##*|}
  pattern=${entry%|*}
  # shellcheck disable=SC2086  # the folder list splits into words
  hits=$(grep -rnE --include='*.h' --include='*.cpp' --include='*.hpp' --include='*.inl' \
    "$pattern" $folders || true)
  if [[ -n "$hits" ]]; then
    while IFS= read -r hit; do
      file=${hit%%:*}
      rest=${hit#*:}
      echo "$file:${rest%%:*}: $what in the framework: ${rest#*:}"
    done <<<"$hits"
    bad=1
  fi
done < <(words)
if [[ $bad -ne 0 ]]; then
  echo "check_framework_words: the framework ($(echo $folders | tr '\n' ' ')) names the game; let the game register it (docs/layers.md)"
  exit 1
fi
