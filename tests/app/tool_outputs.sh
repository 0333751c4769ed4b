#!/usr/bin/env bash
# The three executables with an output that takes nothing: /dev/full (where it exists)
# and a pipe whose reader is gone, with SIGPIPE at its default and ignored. Each must
# fail with one line naming the output; a report stopped by a signal leaves nothing
# (ctest smoke.ToolOutputs).
#   tool_outputs.sh UNDERCOVER UNDERCOVER_SCENE UNDERCOVER_LEVELS WORK_DIR
set -uo pipefail
game=$1
scene=$2
levels=$3
work=$4
rm -rf "$work"
mkdir -p "$work"
failed=0
fail() {
  echo "FAILED: $*"
  failed=1
}

# A pipe with no reader: its reading end is closed before anything is written.
exec {closed}> >(:)
wait $!

# Runs "$@" with its output on the descriptor $1, then checks the exit code and that
# stderr holds the one line (the game also logs, so its line is looked for among them).
check() {
  local target=$1 sigpipe=$2 reason=$3
  shift 3
  local tool
  tool=$(basename "$1")
  local rc=0
  if [ "$sigpipe" = ignored ]; then
    (trap '' PIPE; exec "$@" >"$target" 2>"$work/err") || rc=$?
  else
    ("$@" >"$target" 2>"$work/err") || rc=$?
  fi
  local line="$tool: cannot write the output: $reason"
  local lines
  lines=$(grep -c -v '^\[info\]' "$work/err")
  if [ "$rc" -eq 0 ] || ! grep -qxF "$line" "$work/err" || [ "$lines" -ne 1 ]; then
    fail "$* >$target (SIGPIPE $sigpipe): exit $rc, stderr: $(head -c 400 "$work/err")"
  fi
}

commands=(
  "$game --help" "$game --version" "$game --demo"
  "$scene check --all" "$scene check --json --all" "$scene --help-all" "$scene --version"
  "$levels --to 20000" "$levels --help" "$levels --version"
)
for c in "${commands[@]}"; do
  read -r -a cmd <<<"$c"
  if [ -c /dev/full ]; then
    check /dev/full default "No space left on device" "${cmd[@]}"
  fi
  check "/dev/fd/$closed" default "Broken pipe" "${cmd[@]}"
  check "/dev/fd/$closed" ignored "Broken pipe" "${cmd[@]}"
done

# A report stopped by a signal it can catch leaves DIR as it was: no private folder.
for sig in INT TERM HUP; do
  dir="$work/report_$sig"
  "$levels" --report "$dir" --size 3,4 --passes 1,2 --from 1 --to 2000000 2>"$work/err" &
  pid=$!
  for _ in $(seq 50); do
    compgen -G "$dir/.report-*" >/dev/null && break
    sleep 0.1
  done
  kill -s "$sig" "$pid"
  rc=0
  wait "$pid" || rc=$?
  if [ "$rc" -ne 130 ] || [ -n "$(ls -A "$dir")" ]; then
    fail "report stopped by SIG$sig: exit $rc, left: $(ls -A "$dir"), stderr: $(cat "$work/err")"
  fi
done

[ "$failed" -eq 0 ] && echo "every tool told its failed output in one line"
exit "$failed"
