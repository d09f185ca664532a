#!/usr/bin/env bash
# Cross-builds sostavo for Windows x86-64 with MinGW-w64 and Qt 6 for MinGW (built from Debian's
# own qt6-base source, ../shared/toolchains/), and tries it under wine: the tests of the data,
# pricing and run layers, and a real run (and its undo) of sostavo-run.exe on the demo database,
# whose tables must come out byte for byte as the Linux run leaves them. Then it makes the
# installer (NSIS) and tries it: a silent install, the installed sostavo-run.exe at work, a silent
# uninstall that leaves nothing of the program behind.
# The programs, with the DLLs and the Qt plugins they need beside them, and the installer
# sostavo-<version>-setup.exe are left in build/windows/.
#   bash scripts/windows.sh [--build-only]
# SOSTAVO_NATIVE_BUILD names a Linux build folder whose sostavo-demo and sostavo-run serve the
# comparison (the test command passes its own); without it they are built in build/windows-native.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
bash "$ROOT/scripts/deps.sh" "${BUILD_PACKAGES[@]}" "${WINDOWS_PACKAGES[@]}"

BUILD_ONLY=0
[ "${1:-}" = "--build-only" ] && BUILD_ONLY=1

SHARED="$ROOT/../shared/toolchains"
QT_ARCHIVE="$SHARED/qt-6.4.2-mingw-w64-x86_64.tar.xz"
CACHE="$ROOT/build/windows-cache"
QT="$CACHE/qt-6.4.2-mingw-w64-x86_64"
OUT="$ROOT/build/windows"
MINGW_RUNTIME=(/usr/lib/gcc/x86_64-w64-mingw32/12-posix /usr/x86_64-w64-mingw32/lib)

echo "== Windows: Qt 6 for MinGW-w64 =="
if [ ! -f "$QT/.unpacked" ] || [ "$QT_ARCHIVE" -nt "$QT/.unpacked" ]; then
  if [ ! -f "$QT_ARCHIVE" ]; then
    echo "Manca Qt per MinGW-w64: $QT_ARCHIVE non c'è." >&2
    echo "Si costruisce (circa un'ora su due core) con: bash $SHARED/build-qt-mingw.sh /opt/qt6-mingw" >&2
    echo "e si impacchetta in quel file: tar -cJf $QT_ARCHIVE -C /opt --transform 's,^qt6-mingw,qt-6.4.2-mingw-w64-x86_64,' qt6-mingw" >&2
    exit 1
  fi
  rm -rf "$QT"
  mkdir -p "$CACHE"
  tar -xJf "$QT_ARCHIVE" -C "$CACHE"
  touch "$QT/.unpacked"
fi

echo "== Windows: cross-build (MinGW-w64, warnings as errors) =="
cmake -S "$ROOT" -B "$OUT" -G Ninja -DCMAKE_BUILD_TYPE=Release -DSOSTAVO_WERROR=ON \
  -DCMAKE_TOOLCHAIN_FILE="$QT/lib/cmake/Qt6/qt.toolchain.cmake" \
  -DQT_CHAINLOAD_TOOLCHAIN_FILE="$SHARED/mingw-w64.cmake" \
  -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
  -DCMAKE_RUNTIME_OUTPUT_DIRECTORY="$OUT" >/dev/null
cmake --build "$OUT" -j "$JOBS" --target sostavo sostavo-run sostavo-dump test_data test_pricing test_store test_run test_ui \
  table_reader_replay

# Beside each program, every DLL it loads that Windows does not have: Qt's and the MinGW runtime,
# followed through what they load in turn; the platform plugins (windows, and offscreen for the
# tests), the Windows style and Qt's Italian texts in their folders.
mkdir -p "$OUT/platforms" "$OUT/styles"
cp "$QT/plugins/platforms/qwindows.dll" "$QT/plugins/platforms/qoffscreen.dll" "$OUT/platforms/"
cp "$QT/plugins/styles/qwindowsvistastyle.dll" "$OUT/styles/"
# Qt's own texts in Italian (file dialogs, standard buttons): the same file as Debian's Qt 6.4.2.
mkdir -p "$OUT/translations"
cp /usr/share/qt6/translations/qtbase_it.qm "$OUT/translations/"
copy_dlls() {
  local dll dir
  for dll in $(x86_64-w64-mingw32-objdump -p "$1" | sed -n 's/^\s*DLL Name: //p'); do
    [ -f "$OUT/$dll" ] && continue
    for dir in "$QT/bin" "${MINGW_RUNTIME[@]}"; do
      if [ -f "$dir/$dll" ]; then
        cp "$dir/$dll" "$OUT/"
        copy_dlls "$OUT/$dll"
        break
      fi
    done
  done
}
for program in "$OUT"/*.exe "$OUT"/platforms/*.dll "$OUT"/styles/*.dll; do
  copy_dlls "$program"
done
echo "Programmi per Windows in $OUT: $(cd "$OUT" && echo *.exe)"

VERSION=$(sed -n 's/^project(sostavo VERSION \([0-9.]*\).*/\1/p' "$ROOT/CMakeLists.txt")
SETUP="$OUT/sostavo-$VERSION-setup.exe"
VERSION4=$(echo "$VERSION.0.0.0" | cut -d. -f1-4)
makensis -V2 -DVERSION="$VERSION" -DVERSION4="$VERSION4" -DPROGRAMS="$OUT" -DOUTFILE="$SETUP" \
  "$ROOT/packaging/windows/sostavo.nsi"
echo "Installatore: $SETUP"
# The version information Explorer shows, on both programs and on the installer.
for exe in "$OUT/sostavo.exe" "$OUT/sostavo-run.exe" "$SETUP"; do
  strings -el -n 3 "$exe" | grep -qx "ProductVersion" && strings -el -n 3 "$exe" | grep -qx "$VERSION" ||
    { echo "$exe non ha le informazioni sulla versione $VERSION." >&2; exit 1; }
done
[ "$BUILD_ONLY" = 1 ] && exit 0

# wine in a prefix of the build's own, created on first use; no display is needed.
export WINEPREFIX="$CACHE/wine" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" QT_QPA_PLATFORM=offscreen
if [ ! -f "$WINEPREFIX/.ready" ]; then
  rm -rf "$WINEPREFIX"
  wineboot --init >/dev/null 2>&1
  # Until the new prefix is written out; a service left running must not hold the build for ever.
  timeout 300 wineserver --wait || true
  touch "$WINEPREFIX/.ready"
fi
trap 'wineserver --kill >/dev/null 2>&1 || true' EXIT

echo "== Windows: the tests under wine (the window's on the offscreen platform) =="
failed=()
for test in test_data test_pricing test_store test_run test_ui; do
  echo "-- $test.exe"
  if ! wine "$OUT/$test.exe" --gtest_brief=1 --gtest_color=no; then
    failed+=("$test")
  fi
done
# Qt's offscreen platform on Windows has no fonts, so the layout and every-letter tests skip there:
# once more on the Windows platform, on a virtual display, with the font engine the window takes
# under wine, where they measure the fonts wine lends.
echo "-- test_ui.exe, layout and letters on the Windows platform"
# A wine server started without a display would keep the windows from it: a new one, with it.
wineserver --kill >/dev/null 2>&1 || true
if ! xvfb-run -a -s "-screen 0 1280x1024x24" wine "$OUT/test_ui.exe" -platform windows:fontengine=freetype \
     --gtest_brief=1 --gtest_color=no --gtest_filter='EveryLetter*:MainWindowLayout.*:RunCounts.*:ChangeListColumns.*'; then
  failed+=("test_ui (Windows platform)")
fi
# The wine server would keep that display, gone now, for the programs started next.
wineserver --kill >/dev/null 2>&1 || true
# The table reader on every input that once broke it, and on the sample tables.
echo "-- table_reader_replay.exe"
if ! wine "$OUT/table_reader_replay.exe" "$(winepath -w "$ROOT/tests/fuzz/regressions")" \
     "$(winepath -w "$ROOT/../shared/paradox-samples")" \
     "$(winepath -w "$ROOT/../shared/paradox-protected")"; then
  failed+=(table_reader_replay)
fi
# Ctrl+C during a run, pressed on a console: wine gives a program one only on a terminal, so the
# test runs on one that script(1) makes; its report says whether it ran rather than skipped.
echo "-- test_run.exe, Ctrl+C on a console"
REPORT="$CACHE/ctrl-c.xml"
rm -f "$REPORT"
script -qec "wine '$OUT/test_run.exe' --gtest_color=no --gtest_filter='CrashKill.Stopped*' \
  --gtest_output=xml:'$(winepath -w "$REPORT")'" /dev/null >/dev/null 2>&1 || true
if ! grep -q 'result="completed"' "$REPORT" 2>/dev/null || ! grep -q 'failures="0"' "$REPORT"; then
  cat "$REPORT" 2>/dev/null || echo "nessun resoconto del test" >&2
  failed+=("test_run (Ctrl+C)")
fi
if [ ${#failed[@]} -gt 0 ]; then
  echo "Test per Windows falliti: ${failed[*]}" >&2
  exit 1
fi

echo "== Windows: the demo database, run on Linux and under wine =="
NATIVE="${SOSTAVO_NATIVE_BUILD:-$ROOT/build/windows-native}"
if [ -z "${SOSTAVO_NATIVE_BUILD:-}" ]; then
  cmake -S "$ROOT" -B "$NATIVE" -DCMAKE_BUILD_TYPE=Release -DSOSTAVO_BUILD_UI=OFF -DSOSTAVO_BUILD_TESTS=OFF >/dev/null
  cmake --build "$NATIVE" -j "$JOBS" --target sostavo-demo sostavo-run
fi
WORK="$CACHE/demo"
rm -rf "$WORK"
mkdir -p "$WORK/linux-data" "$WORK/windows-data"
"$NATIVE/tools/sostavo-demo" "$WORK/original"
cp -r "$WORK/original" "$WORK/linux"
cp -r "$WORK/original" "$WORK/windows"
RUN=(--old 20 --new 22 --articles --lists --customers --gross-articles --gross-lists --mode separation --decimals 2)
XDG_DATA_HOME="$WORK/linux-data" "$NATIVE/tools/sostavo-run" --db "$WORK/linux" "${RUN[@]}"
XDG_DATA_HOME="$(winepath -w "$WORK/windows-data")" wine "$OUT/sostavo-run.exe" --db "$(winepath -w "$WORK/windows")" "${RUN[@]}"
if ! diff -r "$WORK/linux" "$WORK/windows"; then
  echo "La run sotto wine ha lasciato tabelle diverse da quella su Linux." >&2
  exit 1
fi
if diff -rq "$WORK/original" "$WORK/windows" >/dev/null; then
  echo "La run sotto wine non ha cambiato nessuna tabella." >&2
  exit 1
fi
XDG_DATA_HOME="$(winepath -w "$WORK/windows-data")" wine "$OUT/sostavo-run.exe" --db "$(winepath -w "$WORK/windows")" --undo
if ! diff -r "$WORK/original" "$WORK/windows"; then
  echo "L'annullamento sotto wine non ha rimesso le tabelle com'erano." >&2
  exit 1
fi
echo "Windows: tabelle identiche a quelle di Linux dopo la run, identiche all'originale dopo l'annullamento."

echo "== Windows: the installer, silently, under wine =="
# Whatever an earlier try left goes first; the uninstaller is checked on what this install put.
PROGRAM_DIR="$WINEPREFIX/drive_c/Program Files/Sostavo"
SHORTCUT="$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/Sostavo.lnk"
UNINSTALL_KEY='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Sostavo'
rm -rf "$PROGRAM_DIR" "$SHORTCUT"
wine reg delete "$UNINSTALL_KEY" /f /reg:64 >/dev/null 2>&1 || true
wine "$SETUP" /S
for file in sostavo.exe sostavo-run.exe Qt6Core.dll platforms/qwindows.dll Disinstalla.exe; do
  [ -f "$PROGRAM_DIR/$file" ] || { echo "L'installatore non ha messo $file in $PROGRAM_DIR." >&2; exit 1; }
done
[ -f "$SHORTCUT" ] || { echo "L'installatore non ha creato la voce del menu Start." >&2; exit 1; }
wine reg query "$UNINSTALL_KEY" /reg:64 >/dev/null || { echo "Manca la voce di disinstallazione." >&2; exit 1; }
wine reg query "$UNINSTALL_KEY" /v EstimatedSize /reg:64 2>/dev/null | grep -q 'REG_DWORD\s*0x[0-9a-f]*[1-9a-f]' ||
  { echo "La voce di disinstallazione non dice quanto spazio occupa il programma." >&2; exit 1; }
wine "C:\\Program Files\\Sostavo\\sostavo-run.exe" --help | grep -q '^Uso:' ||
  { echo "sostavo-run.exe installato non risponde a --help." >&2; exit 1; }
rm -rf "$WORK/installed" "$WORK/installed-data"
cp -r "$WORK/original" "$WORK/installed"
XDG_DATA_HOME="$(winepath -w "$WORK/installed-data")" \
  wine "C:\\Program Files\\Sostavo\\sostavo-run.exe" --db "$(winepath -w "$WORK/installed")" "${RUN[@]}"
if ! diff -r "$WORK/linux" "$WORK/installed"; then
  echo "Il sostavo-run.exe installato ha lasciato tabelle diverse da quelle di Linux." >&2
  exit 1
fi
# The uninstaller copies itself elsewhere and returns at once; it is done when its last step, the
# uninstall key, is. (Waiting for the wine server to end instead can wait for ever on the services
# the prefix keeps running.)
# The user's settings and journals, which a silent uninstall keeps.
USER_DATA="$(winepath -u "$(wine cmd /c echo %LOCALAPPDATA% | tr -d '\r')")/sostavo"
mkdir -p "$USER_DATA"
KEEP_MARK="$USER_DATA/aliases-prova-disinstallazione.ini"
echo "[Vusk]" > "$KEEP_MARK"
wine "C:\\Program Files\\Sostavo\\Disinstalla.exe" /S
for _ in $(seq 1 120); do
  wine reg query "$UNINSTALL_KEY" /reg:64 >/dev/null 2>&1 || break
  sleep 1
done
left=()
[ -e "$PROGRAM_DIR" ] && left+=("$PROGRAM_DIR: $(cd "$PROGRAM_DIR" && find . -mindepth 1 | tr '\n' ' ')")
[ -e "$SHORTCUT" ] && left+=("$SHORTCUT")
wine reg query "$UNINSTALL_KEY" /reg:64 >/dev/null 2>&1 && left+=("$UNINSTALL_KEY")
if [ ${#left[@]} -gt 0 ]; then
  echo "La disinstallazione ha lasciato: ${left[*]}" >&2
  exit 1
fi
if [ ! -f "$KEEP_MARK" ]; then
  echo "La disinstallazione silenziosa ha cancellato le impostazioni dell'utente ($USER_DATA)." >&2
  exit 1
fi
rm -f "$KEEP_MARK"
echo "Windows: installato, provato e disinstallato senza lasciare nulla."
