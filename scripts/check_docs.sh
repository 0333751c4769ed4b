#!/usr/bin/env bash
# Checks that the names the glossary and the walkthrough write in backticks are still
# there, so the pages cannot drift from the code unseen.
#
#   scripts/check_docs.sh [FILE.md...]   default: docs/glossary.md docs/walkthrough.md
#
# Each `span` is read as one of:
#   a path     it holds a "/" or ends in a file extension (`src/shell/run.cpp`,
#              `engine/input.h`, `src/scene/qav_names.*`): it must exist as a file or
#              folder, from the checkout's root or from src/ (the glossary writes its
#              "Where" column from src/); "*" globs.
#   a name     a C++ name, maybe qualified, with template arguments or a call after it
#              (`AppRun::runFrame`, `ScriptOf<T>`, `UC_TOUCH_METHOD(Zada, touchOn)`,
#              `rules::`, `Setting::m_*`): its last component (the callee for a call) must
#              appear as a whole word in some file under src/; a trailing "*" makes it a
#              prefix.
# Not checked: element-name snippets (a "+" or "#" in them: `fire_pool+fire`, `#score`),
# quoted literals (`"touch"`), options (`--trace`), anything with a space left after the
# call's arguments are dropped (shell commands, expressions), numbers and texts in other
# scripts (Chinese lines). Fenced code blocks are skipped whole.
#
# Every run first checks a made-up page with one missing path and one missing name, and
# fails if the check does not report exactly those two. Prints one line per missing
# thing, "file:line: `span`: why", and exits 1 if there is any.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"

# Every word of the sources, once: one lookup per name instead of one grep.
declare -A words=()
while IFS= read -r w; do words[$w]=1; done < <(grep -rhoE '[A-Za-z_][A-Za-z0-9_]*' src | sort -u)

path_exists() {
  local p=$1 base
  for base in "$root" "$root/src"; do
    if [[ $p == *'*'* ]]; then
      compgen -G "$base/$p" >/dev/null && return 0
    else
      [[ -e $base/$p ]] && return 0
    fi
  done
  return 1
}

name_exists() {
  local n=$1 w
  if [[ $n == *'*' ]]; then
    n=${n%'*'}
    for w in "${!words[@]}"; do [[ $w == "$n"* ]] && return 0; done
    return 1
  fi
  [[ -n ${words[$n]+x} ]]
}

# shellcheck disable=SC2016  # backticks, not a command
span_re='`([^`]+)`'
call_re='^([^(]+)[(].*[)]$'
ext_re='[.][A-Za-z0-9*]+$'
name_re='^[A-Za-z_~][A-Za-z0-9_]*(::[A-Za-z_~][A-Za-z0-9_]*)*[*]?$'

# Checks one page; prints its faults and returns how many.
check_file() {
  local file=$1 n=0 faults=0 line span s fenced=0
  while IFS= read -r line || [[ -n $line ]]; do
    n=$((n + 1))
    if [[ $line =~ ^[[:space:]]*\`\`\` ]]; then
      fenced=$((1 - fenced))
      continue
    fi
    ((fenced)) && continue
    while [[ $line =~ $span_re ]]; do
      span=${BASH_REMATCH[1]}
      line=${line#*"\`$span\`"}
      s=$span
      case $s in
        -* | \"* | \'* | *+* | *'#'* | [0-9]*) continue ;;
      esac
      # A call or macro use: the callee is the name.
      [[ $s =~ $call_re ]] && s=${BASH_REMATCH[1]}
      [[ $s == *[[:space:]]* ]] && continue
      if [[ $s == */* || $s =~ $ext_re ]]; then
        if ! path_exists "$s"; then
          echo "$file:$n: \`$span\`: no such file or folder"
          faults=$((faults + 1))
        fi
        continue
      fi
      s=${s%%<*}  # template arguments
      s=${s%::}   # a namespace written as `rules::`
      [[ $s =~ $name_re ]] || continue
      s=${s##*::}
      s=${s#'~'}
      if ! name_exists "$s"; then
        echo "$file:$n: \`$span\`: \"$s\" appears nowhere in src/"
        faults=$((faults + 1))
      fi
    done
  done <"$file"
  return $((faults > 255 ? 255 : faults))
}

self_test() {
  local tmp out rc=0
  tmp=$(mktemp -d)
  # shellcheck disable=SC2064
  trap "rm -rf '$tmp'" RETURN
  cat >"$tmp/page.md" <<'EOF'
Found: `AppRun::runFrame`, `src/engine/input.h`, `engine/input.h`, `ScriptOf<T>`,
`UC_TOUCH_METHOD(Zada, touchOn)`, `rules::`, `src/scene/qav_names.*`, `Setting::m_*`.
Not checked: `fire_pool+fire`, `"nowhere"`, `--nowhere`, `scripts/nowhere.sh --x`.
```
`Fenced::nowhere`
```
Missing: `Engine::noSuchMemberAnywhere` and `src/engine/no_such_file.h`.
EOF
  out=$(check_file "$tmp/page.md") || rc=$?
  if [[ $rc -ne 2 || $out != *noSuchMemberAnywhere* || $out != *no_such_file.h* ]]; then
    echo "check_docs.sh: the self-test expected two faults (a name, a path), got $rc:" >&2
    [[ -n $out ]] && echo "$out" >&2
    return 1
  fi
}

self_test

files=("$@")
((${#files[@]})) || files=(docs/glossary.md docs/walkthrough.md)
total=0
for f in "${files[@]}"; do
  if [[ ! -f $f ]]; then
    echo "$f: no such page" >&2
    total=$((total + 1))
    continue
  fi
  rc=0
  check_file "$f" || rc=$?
  total=$((total + rc))
done
if ((total)); then
  echo "check_docs.sh: $total fault(s): paths or names in backticks not in the tree" >&2
  exit 1
fi
echo "check_docs.sh: every path and name in ${files[*]} is in the tree"
