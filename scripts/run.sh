#!/usr/bin/env bash
# Installs what the viewer needs and is missing, builds the viewer and corvane-cli, writes
# the sample level into sample-level/ where that folder is not there yet, and starts the
# viewer with it on view. With --empty the viewer starts empty, as it does without
# arguments, and "Load maps" asks for the three files.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup-deps.sh --viewer
cmake --preset default >/dev/null
cmake --build --preset default -j "$(nproc)" --target Corvane corvane-cli MakeSampleLevel
# A sample level that is there may hold someone's edits: it is never written over.
if [ ! -e sample-level ]; then
    mkdir -p sample-level
    ./build/tools/MakeSampleLevel sample-level >/dev/null
    echo "Sample level written: $(pwd)/sample-level"
else
    echo "Sample level: $(pwd)/sample-level (kept as it is; remove it for a fresh one)"
fi
echo "corvane-cli: $(pwd)/build/src/cli/corvane-cli"
# Without a display the viewer says so itself, in one line.
if [ "${1:-}" = "--empty" ]; then
    exec ./build/src/app/Corvane
fi
exec ./build/src/app/Corvane sample-level
