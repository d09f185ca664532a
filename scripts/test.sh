#!/usr/bin/env bash
# Builds everything and runs every test: the normal build (warnings as errors) and the
# AddressSanitizer + UndefinedBehaviorSanitizer build of the core (data, pricing, run, tools).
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
echo "== Windows branch of the table-family lock: compiles with MinGW-w64 =="
x86_64-w64-mingw32-g++ -std=c++20 -Wall -Wextra -Werror -I"$ROOT" -fsyntax-only "$ROOT/data/TableFamilyLock_win.cpp"
echo "== fuzzing the table reader (bounded) =="
bash "$ROOT/scripts/fuzz.sh" "${SOSTAVO_FUZZ_SECONDS:-60}"

echo "== all tests =="
ctest --test-dir "$ROOT/build/test" --output-on-failure -j "$JOBS"
