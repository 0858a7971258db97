#!/usr/bin/env bash
# Installs what is missing, checks the formatting, builds, and runs every test: once in the
# normal build and once under AddressSanitizer and UndefinedBehaviorSanitizer; then the
# page's tests in a browser; then checks the install and the Debian package. Where clang
# with libFuzzer is at hand, each fuzz target then runs for a short while too.
# With --quick, a developer's loop instead: only what it needs installed, the formatting
# of the files changed since the last commit checked, the Ninja build of the dev preset
# (no benchmarks), and only the tests labelled unit; no sanitizers, page, install or
# fuzzing.
set -euo pipefail
cd "$(dirname "$0")/.."
quick=false
if [ "${1:-}" = "--quick" ]; then
    quick=true
elif [ $# -gt 0 ]; then
    echo "usage: bash scripts/test.sh [--quick]" >&2
    exit 2
fi
if $quick; then
    bash scripts/setup-deps.sh --quick
else
    bash scripts/setup-deps.sh
fi
export QT_QPA_PLATFORM=offscreen

# The formatter describes the code as written; a change it would rewrite fails here. The
# quick loop reads only what changed since the last commit (or everything, outside git).
sources() {
    find src tests tools bench fuzz -path tests/web/node_modules -prune -o \( -name '*.cpp' -o -name '*.h' \) -print
}
if $quick && git rev-parse --verify -q HEAD >/dev/null 2>&1; then
    { git diff --name-only --diff-filter=d HEAD; git ls-files --others --exclude-standard; } |
        { grep -E '^(src|tests|tools|bench|fuzz)/.*\.(cpp|h)$' || true; } |
        sort -u | xargs -r clang-format --dry-run --Werror
else
    sources | sort | xargs clang-format --dry-run --Werror
fi
jobs=$(nproc)

# No test may leave anything of ours or Qt's in the home it was started with: each test
# has a home of its own (tests/CMakeLists.txt). Checked at the end against this mark.
home_mark=$(mktemp)
trap 'rm -f "$home_mark"' EXIT
check_home_untouched() {
    local left="" d depth
    # A fresh home may lack any of these folders.
    for d in "$HOME" "${XDG_CONFIG_HOME:-$HOME/.config}" "${XDG_DATA_HOME:-$HOME/.local/share}" \
        "${XDG_CACHE_HOME:-$HOME/.cache}"; do
        depth=3
        [ "$d" = "$HOME" ] && depth=1
        if [ -d "$d" ]; then
            # The project's own tree may lie in the home (~/corvane): it is built into.
            left+=$(find "$d" -maxdepth "$depth" -path "$PWD" -prune -o -newer "$home_mark" \
                \( -name 'QtProject*' -o -iname '*corvane*' \) -print 2>/dev/null || true)
        fi
    done
    if [ -n "$left" ]; then
        echo "The tests wrote into the home they were started with:" >&2
        echo "$left" >&2
        exit 1
    fi
}

# Every test carries a label (tests/CMakeLists.txt): the quick loop picks by them.
check_labels() {
    local unlabelled
    unlabelled=$(ctest --test-dir "$1" -N -LE '^(unit|process|slow)$' | grep -c '^ *Test *#' || true)
    if [ "$unlabelled" != 0 ]; then
        echo "$unlabelled tests in $1 carry none of the labels unit, process and slow" >&2
        exit 1
    fi
}

if $quick; then
    cmake --preset dev
    cmake --build --preset dev -j "$jobs"
    check_labels build-dev
    ctest --preset dev -j "$jobs" -L '^unit$'
    check_home_untouched
    exit 0
fi

for preset in default sanitize; do
    # The benchmarks are built here, even where a quick loop left them out of the build.
    if [ "$preset" = default ]; then
        cmake --preset "$preset" -DCORVANE_WITH_BENCH=ON
    else
        cmake --preset "$preset"
    fi
    cmake --build --preset "$preset" -j "$jobs"
    if [ "$preset" = default ]; then check_labels build; else check_labels build-sanitize; fi
    ctest --preset "$preset" -j "$jobs"
done

# The page: compiled to WebAssembly, then driven in Debian's Chromium, headless, and
# compared with the desktop's own drawing and texts.
site=$(bash scripts/web.sh --build | tail -n 1)
CORVANE_SITE="$site" CORVANE_CLI="$(pwd)/build/src/cli/corvane-cli" \
    CORVANE_SAMPLE="$(pwd)/build/tools/MakeSampleLevel" node --test tests/web/

# What cmake --install puts where, its validators, and the Debian package.
bash scripts/check-install.sh build

bash scripts/fuzz.sh 20

check_home_untouched
