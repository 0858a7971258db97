#!/usr/bin/env bash
# Installs what building, testing and running Corvane needs and this machine lacks.
# Idempotent: asks apt for nothing when everything is there. Extra package names may be
# given as arguments (the screenshot script adds the X tools it uses).
set -euo pipefail

packages=(
    g++ cmake make
    qt6-base-dev        # Core, Gui, Widgets, Test and the xcb/offscreen platforms
    libgl-dev           # Qt's Gui CMake package looks for OpenGL headers
    fonts-liberation    # Liberation Sans: Arial's metrics, the stand-in for MS Sans Serif
    libbenchmark-dev    # the benchmarks under bench/
    librsvg2-bin        # renders the icon's PNG sizes from its SVG at build time
    desktop-file-utils  # validates the desktop entry (test command)
    appstream           # validates the AppStream metadata (test command)
    dpkg-dev            # dpkg-shlibdeps, for the Debian package's dependencies
    file man-db         # check the installed icons and manual pages (test command)
    clang-format        # the test command checks the formatting against .clang-format
    libpng-dev          # export and import stream the level's pictures through libpng
    "$@"
)

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
if [ "$(id -u)" -eq 0 ]; then
    sudo=()
elif command -v sudo >/dev/null; then
    sudo=(sudo)
else
    echo "These packages are missing and this user can neither install them nor sudo: ${missing[*]}" >&2
    exit 1
fi
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update
"${sudo[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
