#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for the given seconds (default 20),
# starting from the seed corpus and the saved corpus in fuzz/corpus. New inputs go to a
# scratch folder; with --keep they are merged into fuzz/corpus. Any finding fails the run
# and is left as build-fuzz/crash-* (or leak-*, oom-*, timeout-*).
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-20}
keep=${2:-}

if ! command -v clang++ >/dev/null ||
   ! echo 'extern "C" int LLVMFuzzerTestOneInput(const char*, unsigned long){return 0;}' |
     clang++ -x c++ -fsanitize=fuzzer -o /dev/null - 2>/dev/null; then
    echo "clang with libFuzzer is not available here: no fuzz run."
    exit 0
fi

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$(nproc)"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
./build-fuzz/fuzz/MakeSeeds "$scratch/seeds" >/dev/null

for target in segment_map waypoints info_map import query; do
    mkdir -p "$scratch/new/$target" "fuzz/corpus/$target" "$scratch/seeds/$target"
    echo "fuzz_$target: $seconds s"
    # One allocation over 64 MiB is a finding: no input of a few KiB may ask for that much.
    status=0
    ./build-fuzz/fuzz/fuzz_$target -max_total_time="$seconds" -timeout=5 \
        -malloc_limit_mb=64 -rss_limit_mb=2048 -dict=fuzz/loaders.dict \
        -artifact_prefix=build-fuzz/ -print_final_stats=1 \
        "$scratch/new/$target" "fuzz/corpus/$target" "$scratch/seeds/$target" \
        >"$scratch/$target.log" 2>&1 || status=$?
    grep -E '^(Done [0-9]+ runs|stat::number_of_executed_units|==[0-9]+==|SUMMARY)' \
        "$scratch/$target.log" || true
    if [ "$status" -ne 0 ]; then
        tail -40 "$scratch/$target.log" >&2
        echo "fuzz_$target found a failing input: see build-fuzz/" >&2
        exit 1
    fi
    if [ "$keep" = "--keep" ]; then
        ./build-fuzz/fuzz/fuzz_$target -merge=1 "fuzz/corpus/$target" "$scratch/new/$target" \
            >/dev/null 2>&1
    fi
done
