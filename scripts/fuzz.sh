#!/usr/bin/env bash
# Builds the libFuzzer harness with clang, AddressSanitizer and
# UndefinedBehaviorSanitizer in build-fuzz/ and runs it for a while.
#
#   scripts/fuzz.sh [SECONDS]     (default 60)
#
# New inputs go to build-fuzz/corpus; crashes are written to build-fuzz/.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
SECONDS_TO_RUN="${1:-60}"
DIR="$ROOT/build-fuzz"
if [ ! -f "$DIR/build.ninja" ]; then
  cmake -S "$ROOT" -B "$DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
    -DQUORVEL_SANITIZE=ON -DQUORVEL_FUZZ_INSTRUMENT=ON -DQUORVEL_BUILD_FUZZ=ON \
    -DQUORVEL_BUILD_WINDOW=OFF -DQUORVEL_BUILD_TESTS=OFF -DQUORVEL_BUILD_BENCH=OFF
fi
cmake --build "$DIR" --target quorvel-fuzz
mkdir -p "$DIR/corpus"
cd "$DIR"
ASAN_OPTIONS=detect_leaks=1 ./fuzz/quorvel-fuzz -max_total_time="$SECONDS_TO_RUN" -timeout=10 -rss_limit_mb=4096 \
  -max_len=4096 -print_final_stats=1 corpus "$ROOT/fuzz/corpus"
