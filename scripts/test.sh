#!/usr/bin/env bash
# Builds everything and runs every test: the normal build (warnings as errors), the
# AddressSanitizer + UndefinedBehaviorSanitizer build of the core (data, pricing, run, tools), and
# the Windows build with its tests under wine (scripts/windows.sh).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
bash "$ROOT/scripts/deps.sh" "${BUILD_PACKAGES[@]}" "${CHECK_PACKAGES[@]}" xvfb xauth clang libclang-rt-14-dev

export QT_QPA_PLATFORM=offscreen

echo "== formatting: every C++ file as .clang-format says =="
(cd "$ROOT" && git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --dry-run -Werror)

cmake -S "$ROOT" -B "$ROOT/build/test" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSOSTAVO_WERROR=ON
cmake --build "$ROOT/build/test" -j "$JOBS"

cmake -S "$ROOT" -B "$ROOT/build/asan" -DCMAKE_BUILD_TYPE=Debug -DSOSTAVO_SANITIZE=ON \
      -DSOSTAVO_BUILD_UI=OFF -DSOSTAVO_WERROR=ON
cmake --build "$ROOT/build/asan" -j "$JOBS"

echo "== sanitizer build: core tests =="
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir "$ROOT/build/asan" --output-on-failure -j "$JOBS"
echo "== fuzzing the table reader (bounded) =="
bash "$ROOT/scripts/fuzz.sh" "${SOSTAVO_FUZZ_SECONDS:-60}"

echo "== all tests =="
ctest --test-dir "$ROOT/build/test" --output-on-failure -j "$JOBS"

echo "== Windows: cross-build, core tests and the demo run under wine =="
SOSTAVO_NATIVE_BUILD="$ROOT/build/test" bash "$ROOT/scripts/windows.sh"
