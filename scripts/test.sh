#!/usr/bin/env bash
# Installs what is missing, checks the formatting, builds, and runs every test: once in the
# normal build and once under AddressSanitizer and UndefinedBehaviorSanitizer; then checks
# the install and the Debian package. Where clang with libFuzzer is at hand, each fuzz target then runs
# for a short while too.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup-deps.sh
export QT_QPA_PLATFORM=offscreen

# The formatter describes the code as written; a change it would rewrite fails here.
find src tests tools bench fuzz -name '*.cpp' -o -name '*.h' | sort \
    | xargs clang-format --dry-run --Werror
jobs=$(nproc)

for preset in default sanitize; do
    cmake --preset "$preset"
    cmake --build --preset "$preset" -j "$jobs"
    ctest --preset "$preset" -j "$jobs"
done

# What cmake --install puts where, its validators, and the Debian package.
bash scripts/check-install.sh build

bash scripts/fuzz.sh 20
