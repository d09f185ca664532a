# Shared by the set-up scripts: the packages every build needs and the build folders.
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD_PACKAGES=(build-essential cmake pkg-config qt6-base-dev libgtest-dev libgmock-dev pxlib-dev
                libgl-dev fonts-liberation)
JOBS="$(nproc)"
