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
# The commit graph of 100,000 commits from the demo back end: first paint against the answer's JSON parse,
# and long tasks while scrolling it from the top to the bottom.
echo "== page: graph first paint and scroll"
node apps/desktop/web/bench/graph_paint.mjs 100000
# The big views from the demo back end: the diff viewer on a 100,000-line file, a 5,000-file commit, a
# 20,000-line blame and the insights of 200,000 commits (first paint against the answer's JSON parse, and
# long tasks while scrolling).
echo "== page: big views first paint and scroll"
node apps/desktop/web/bench/big_views.mjs
# Opening a 200,000-commit, 100,000-file repository in the real window (needs Xvfb and WebKitWebDriver).
echo "== window: open ready"
python3 apps/desktop/web/bench/open_ready.py build/apps/desktop/native/tarnvik
