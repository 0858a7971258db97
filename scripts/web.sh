#!/usr/bin/env bash
# Builds Corvane's page (the viewer compiled to WebAssembly) into one folder of static
# files and serves it on 127.0.0.1 for a try. With --build, only builds and prints the
# folder's absolute path as the last line. PORT chooses the port (8000 unless set).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup-deps.sh
# Debian's emcc finds its JavaScript tools only here.
export NODE_PATH=/usr/share/nodejs
cmake --preset web >/dev/null
cmake --build --preset web -j"$(nproc)" >/dev/null
site="$(pwd)/build-web/site"

if [ "${1:-}" = "--build" ]; then
    echo "$site"
    exit 0
fi
echo "Serving $site; open the address below in a browser, Ctrl+C to stop."
exec node scripts/serve-page.mjs "$site" "${PORT:-8000}"
