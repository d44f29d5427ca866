# Cross-compiles for big-endian 64-bit IBM Z Linux with Debian's g++-s390x-linux-gnu:
#   cmake -S . -B build/s390x --toolchain cmake/s390x-linux-gnu.cmake -DTILES_BUILD_TESTS=OFF \
#     -DTILES_TARGET_ROOT=FOLDER
# with FOLDER the target's zlib1g-dev unpacked into it, as tools/cross_leg.sh does (the
# CRC-32 is zlib's here: ISA-L has no code of its own for this processor).
set(CMAKE_SYSTEM_PROCESSOR s390x)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
