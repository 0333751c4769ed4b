#!/usr/bin/env bash
# The notices follow the link (ctest licences.NoticesFollowTheLink): a map naming a
# carried library the notices have no entry for fails, one naming only known ones lists
# each with its licence text, and the game prints the build's own with --licences.
#   notices.sh NOTICES_PY UNDERCOVER WORK_DIR
set -uo pipefail
script=$1
game=$2
work=$3
rm -rf "$work" && mkdir -p "$work"
failed=0
fail() {
  echo "FAILED: $*"
  failed=1
}
cat >"$work/known.map" <<'MAP'
Archive member included to satisfy reference by file (symbol)
/x/prefix/lib/libsqlite3.a(sqlite3.o)  CMakeFiles/a.dir/a.o (sqlite3_open_v2)
/x/prefix/lib/libfreetype.a(ftinit.c.o):(.text.FT_Init_FreeType)
/usr/lib/gcc/x86_64-linux-gnu/12/libstdc++.a(ios.o)
src/engine/libuc_engine.a(log.cpp.o)
LOAD /usr/lib/x86_64-linux-gnu/libSDL2_ttf.so
MAP
{ cat "$work/known.map"; echo "/x/prefix/lib/libmystery.a(m.o)"; } >"$work/unknown.map"
if python3 "$script" --map "$work/unknown.map" --version 0 --out "$work/n.txt" 2>"$work/err"; then
  fail "a map with an unknown library made notices"
fi
grep -q "libmystery.a" "$work/err" || fail "the refusal does not name the library: $(cat "$work/err")"
if ! python3 "$script" --map "$work/known.map" --version 0 --out "$work/n.txt" 2>"$work/err"; then
  fail "known libraries refused: $(cat "$work/err")"
else
  for want in "SQLite " "FreeType " "The FreeType Project LICENSE"; do
    grep -q "$want" "$work/n.txt" || fail "the notices lack $want"
  done
  grep -q "SDL2_ttf" "$work/n.txt" && fail "a system library (a dependency) is listed as carried"
fi
# The game's own, from its link: every entry at its heading.
"$game" --licences >"$work/game.txt" 2>"$work/err" || fail "--licences: $(cat "$work/err")"
grep -q "^Third-party notices of undercover" "$work/game.txt" || fail "--licences printed no notices"
grep -q "^SQLite .*: SQLite$" "$work/game.txt" || fail "the game's notices lack SQLite"
[[ $failed -eq 0 ]] && echo "the notices follow the link"
exit "$failed"
