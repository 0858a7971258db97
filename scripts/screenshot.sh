#!/usr/bin/env bash
# Takes docs/screenshot.png: the viewer under Xvfb with the sample level loaded through
# its own three prompts, typed in by xdotool as a person would, then stepped to (2, 2).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup-deps.sh xvfb xdotool imagemagick
cmake --preset default >/dev/null
cmake --build --preset default -j "$(nproc)" --target Corvane MakeSampleLevel
mkdir -p sample-level
./build/tools/MakeSampleLevel sample-level >/dev/null
level=$(cd sample-level && pwd)

display=:97
Xvfb "$display" -screen 0 1280x800x24 -nolisten tcp &
xvfb=$!
trap 'kill $viewer $xvfb 2>/dev/null || true' EXIT
export DISPLAY=$display
sleep 1
QT_QPA_PLATFORM=xcb ./build/src/app/Corvane &
viewer=$!

window=$(xdotool search --sync --name '^Corvane 1.0 by Tamsk$' | head -1)
sleep 1
xdotool mousemove --window "$window" 53 220 click 1
for prompt in Infantry1Level0Map Infantry InfantryInfo; do
    dialog=$(xdotool search --sync --name "^Open $prompt.raw\$" | head -1)
    sleep 0.5
    # No window manager runs here: focus the dialog by hand, then type as a keyboard would.
    xdotool windowfocus "$dialog"
    xdotool key ctrl+a
    xdotool type --delay 5 "$level/$prompt.raw"
    xdotool key Return
    while xdotool search --name "^Open $prompt.raw\$" >/dev/null 2>&1; do sleep 0.2; done
done
# Step to segment (2, 2) with the keyboard, where the ring crosses the diagonal.
sleep 1
xdotool windowfocus "$window"
xdotool key Tab Right Right Tab Up Up
sleep 2
import -window "$window" docs/screenshot.png
echo "docs/screenshot.png"
