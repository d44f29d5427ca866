# Cross-compiles for 64-bit ARM Linux with Debian's g++-aarch64-linux-gnu:
#   bash tools/isal_static.sh aarch64
#   cmake -S . -B build/arm64 --toolchain cmake/aarch64-linux-gnu.cmake -DTILES_BUILD_TESTS=OFF \
#     -DTILES_TARGET_ROOT=FOLDER -DTILES_ISAL_ROOT=$PWD/build/isal/aarch64
# with FOLDER the target's zlib1g-dev unpacked into it, as tools/cross_leg.sh does.
set(CMAKE_SYSTEM_PROCESSOR aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
