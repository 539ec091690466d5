#!/usr/bin/env bash
# Builds and runs every benchmark. Each prints our call and the git command it runs, side by side,
# so the ratio comes from one run on one machine.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/build.sh
for b in build/bench/bench_*; do
  echo "== ${b##*/}"
  "$b" "$@"
done
# The page: scrolling a 100,000-row list, judged by the Long Tasks API.
echo "== page: virtual list scroll"
node apps/desktop/web/bench/virtual_scroll.mjs build/web-dist
