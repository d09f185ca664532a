# Shared by the set-up scripts: the packages every build needs and the build folders.
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD_PACKAGES=(build-essential cmake pkg-config qt6-base-dev zlib1g-dev libgtest-dev libgmock-dev pxlib-dev
                libgl-dev fonts-liberation)
# Only the test command needs these: the cross compiler that checks the Windows branch of the
# table-family lock (data/TableFamilyLock_win.cpp, plain Win32, no Qt), and the formatter that
# checks every source file against .clang-format.
CHECK_PACKAGES=(g++-mingw-w64-x86-64 clang-format)
JOBS="$(nproc)"
