#!/usr/bin/env bash
# The page's benchmark: builds the page and the native side, then times loading the
# 256 × 256 benchmark level and drawing one position in headless Chromium against the
# native build, in the same run. Exits 1 when a ratio is over its limit.
set -euo pipefail
cd "$(dirname "$0")/.."
site=$(bash scripts/web.sh --build | tail -n 1)
cmake --preset default >/dev/null
cmake --build --preset default -j"$(nproc)" --target bench_page >/dev/null
CORVANE_SITE="$site" CORVANE_BENCH_PAGE="$(pwd)/build/bench/bench_page" node tests/web/bench.mjs
