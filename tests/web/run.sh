#!/usr/bin/env bash
# The browser test of the web site: playwright-core from npm (the lock file pins it)
# driving Debian's chromium. Usage: tests/web/run.sh [--bench] [SITE_DIR] [OUT_DIR]
# (--bench: the figures of tests/web/bench.mjs instead of the test, Lighthouse among them)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
script=tests
if [[ "${1:-}" == --bench ]]; then
  script=bench.mjs
  shift
fi
site=$(realpath "${1:-$here/../../build/web/site}")
out=$(realpath -m "${2:-$site/../test}")
if [[ ! -d "$here/node_modules/playwright-core" || ! -d "$here/node_modules/lighthouse" ]]; then
  (cd "$here" && npm ci --no-audit --no-fund --loglevel=error)
fi
cd "$here"
if [[ "$script" == bench.mjs ]]; then
  exec node bench.mjs "$site" "$out"
fi
node browser_test.mjs "$site" "$out"
exec node a11y_test.mjs "$site" "$out"
