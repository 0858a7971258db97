#!/usr/bin/env bash
# Installs what is missing, builds the viewer, writes the sample level into
# sample-level/ and starts the viewer with it on view. With --empty the viewer starts
# empty, as it does without arguments, and "Load maps" asks for the three files.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup-deps.sh
cmake --preset default >/dev/null
cmake --build --preset default -j "$(nproc)" --target Corvane corvane-cli MakeSampleLevel
mkdir -p sample-level
./build/tools/MakeSampleLevel sample-level >/dev/null
echo "Sample level: $(pwd)/sample-level (Infantry1Level0Map.raw, Infantry.raw, InfantryInfo.raw)"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "No display to open the window on (neither DISPLAY nor WAYLAND_DISPLAY is set)." >&2
    exit 1
fi
if [ "${1:-}" = "--empty" ]; then
    exec ./build/src/app/Corvane
fi
exec ./build/src/app/Corvane sample-level
