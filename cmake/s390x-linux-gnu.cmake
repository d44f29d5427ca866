# Cross-compiles for big-endian 64-bit IBM Z Linux with Debian's g++-s390x-linux-gnu:
#   cmake -S . -B build/s390x --toolchain cmake/s390x-linux-gnu.cmake -DTILES_BUILD_TESTS=OFF
set(CMAKE_SYSTEM_PROCESSOR s390x)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
