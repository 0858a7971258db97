#!/usr/bin/env bash
# Installs what building, testing and running Corvane needs and this machine lacks.
# Idempotent: asks apt for nothing when everything is there. With --viewer first, only
# what building and running the viewer and corvane-cli needs; with --quick, that and what
# the developer's loop (scripts/test.sh --quick) needs: Ninja and the formatter, not the
# page's compiler, browser and runner; otherwise also what every test, the benchmarks and
# the page need. Extra package names may follow (the screenshot script adds the X tools it
# uses).
set -euo pipefail

viewer_only=false
quick=false
if [ "${1:-}" = "--viewer" ]; then
    viewer_only=true
    shift
elif [ "${1:-}" = "--quick" ]; then
    viewer_only=true # as far as the rest of this script is concerned
    quick=true
    shift
fi

packages=(
    g++ cmake make
    qt6-base-dev        # Core, Gui, Widgets, Test and the xcb/offscreen platforms
    libgl-dev           # Qt's Gui CMake package looks for OpenGL headers
    fonts-liberation    # Liberation Sans: Arial's metrics, the stand-in for MS Sans Serif
    librsvg2-bin        # renders the icon's PNG sizes from its SVG at build time
    libpng-dev          # export and import stream the level's pictures through libpng
    libhwy-dev          # Highway: the map's kernels, one source for every family of processors
    "$@"
)
if $quick; then
    packages+=(ninja-build clang-format)
fi
if ! $viewer_only; then
    packages+=(
        libbenchmark-dev    # the benchmarks under bench/
        desktop-file-utils  # validates the desktop entry (test command)
        appstream           # validates the AppStream metadata (test command)
        dpkg-dev            # dpkg-shlibdeps, for the Debian package's dependencies
        file man-db         # check the installed icons and manual pages (test command)
        clang-format        # the test command checks the formatting against .clang-format
        emscripten          # compiles the core and the drawing to WebAssembly for the page
        chromium            # the page's tests run in it, headless
        nodejs              # runs the page's test runner and serves the page for a try
    )
fi

# The page's test runner from the lockfile, as it pins it; again only when it changed.
install_page_test_packages() {
    local tests
    tests="$(cd "$(dirname "$0")/.." && pwd)/tests/web"
    if [ ! -f "$tests/node_modules/.package-lock.json" ] ||
        [ "$tests/package-lock.json" -nt "$tests/node_modules/.package-lock.json" ]; then
        (cd "$tests" && npm ci --no-audit --no-fund --loglevel=error)
    fi
}

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done
# npm comes with some builds of nodejs and as a package of its own with Debian's.
if ! $viewer_only && ! command -v npm >/dev/null; then
    missing+=(npm)
fi
if [ ${#missing[@]} -eq 0 ]; then
    $viewer_only || install_page_test_packages
    exit 0
fi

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
$viewer_only || install_page_test_packages
