#!/usr/bin/env bash
# Builds the libFuzzer target over the table reader with clang and runs it for the given number
# of seconds (default 60), seeded with the sample tables. A crash leaves its input in
# build/fuzz/artifacts/; copy it into tests/fuzz/regressions/ so it is replayed by every build.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
SECONDS_TO_RUN="${1:-60}"
CLANGXX="$(command -v clang++ || command -v clang++-14)"

cmake -S "$ROOT" -B "$ROOT/build/fuzz" -DCMAKE_BUILD_TYPE=Debug -DSOSTAVO_FUZZ=ON \
      -DCMAKE_CXX_COMPILER="$CLANGXX"
cmake --build "$ROOT/build/fuzz" -j "$JOBS" --target table_reader_fuzz

CORPUS="$ROOT/build/fuzz/corpus"
ARTIFACTS="$ROOT/build/fuzz/artifacts"
mkdir -p "$CORPUS" "$ARTIFACTS"
find "$ROOT/../shared/paradox-samples" "$ROOT/../shared/paradox-protected" -type f \( -iname '*.db' -o -iname '*.x[0-9a-f][0-9a-f]' -o -iname '*.xg[0-9a-f]' \) \
     -size -200k -exec cp -n {} "$CORPUS/" \; 2>/dev/null || true
cp -n "$ROOT"/tests/fuzz/regressions/* "$CORPUS/" 2>/dev/null || true

"$ROOT/build/fuzz/tests/fuzz/table_reader_fuzz" "$CORPUS" \
  -max_total_time="$SECONDS_TO_RUN" -max_len=65536 -timeout=10 -rss_limit_mb=2048 \
  -artifact_prefix="$ARTIFACTS/" -print_final_stats=1
