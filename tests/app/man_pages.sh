#!/usr/bin/env bash
# The three man pages: clean under groff's every warning and mandoc's lint, with the
# sections a reader looks for, and read as written (ctest man.PagesAreClean).
#   man_pages.sh DIR
set -uo pipefail
dir=$1
failed=0
fail() {
  echo "FAILED: $*"
  failed=1
}
for tool in undercover undercover-levels undercover-scene; do
  page=$dir/$tool.1
  [[ -f $page ]] || { fail "no $page"; continue; }
  for dev in ps utf8; do
    said=$(groff -ww -z -man -T"$dev" "$page" 2>&1)
    [[ -z $said ]] || fail "groff -T$dev $page: $said"
  done
  if command -v mandoc >/dev/null; then
    said=$(mandoc -T lint "$page" 2>&1)
    [[ -z $said ]] || fail "mandoc $page: $said"
  else
    fail "no mandoc (scripts/bootstrap.sh installs it)"
  fi
  for section in NAME SYNOPSIS DESCRIPTION OPTIONS ENVIRONMENT "EXIT STATUS" EXAMPLES; do
    grep -qx "\.SH \"\?$section\"\?" "$page" || fail "$page has no $section section"
  done
done
# As a reader sees them: the dump's JSON example whole on its lines; the checker's
# command with its own options, not run into the text.
text=$(groff -man -Tutf8 -P-c "$dir/undercover-levels.1" 2>/dev/null | col -b)
grep -qF '{"lv":1,"w":3,"h":3,"atk":1,"cells":[[camp,count],...],' <<<"$text" ||
  fail "undercover-levels.1: the JSON example is not whole"
text=$(groff -man -Tutf8 -P-c "$dir/undercover-scene.1" 2>/dev/null | col -b)
grep -q '^ *--json ' <<<"$text" || fail "undercover-scene.1: check's --json is not an option of its own"
grep -q 'Positionals:' <<<"$text" && fail "undercover-scene.1: a help heading runs into the text"
[[ $failed -eq 0 ]] && echo "the man pages are clean"
exit "$failed"
