# Shared by the set-up scripts: the packages every build needs and the build folders.
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD_PACKAGES=(build-essential cmake pkg-config qt6-base-dev zlib1g-dev libgtest-dev libgmock-dev pxlib-dev
                libgl-dev fonts-liberation qt6-translations-l10n)
# Only the test command needs these: the formatter that checks every source file against
# .clang-format, and pdftotext, which reads back the text of the printed run summary.
CHECK_PACKAGES=(clang-format poppler-utils)
# The Windows build (scripts/windows.sh): the MinGW-w64 cross compilers with the posix thread
# model Qt was built with, zlib for them, googletest's source, Qt's host tools (moc, rcc, uic),
# ninja, wine to run what it builds (and a virtual display for the window's layout tests) and NSIS
# for the installer.
WINDOWS_PACKAGES=(g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
                  libz-mingw-w64-dev googletest qt6-base-dev-tools ninja-build wine wine64 xz-utils nsis
                  xvfb xauth)
JOBS="$(nproc)"
