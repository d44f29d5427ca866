# What the toolchain files for Linux on another processor share, with Debian's cross
# compilers (g++-PROCESSOR-linux-gnu); the file that includes this one sets
# CMAKE_SYSTEM_PROCESSOR. The programs need the target's zlib and, on aarch64, a static
# ISA-L, which tools/isal_static.sh builds into the folder that TILES_ISAL_ROOT names; the
# tests and tools also its libpng and GoogleTest. TILES_TARGET_ROOT names a folder that the target's
# -dev packages are unpacked into (tools/cross_leg.sh makes one).
# With qemu-user on the build machine the tests are built too and run under it.
set(CMAKE_SYSTEM_NAME Linux)

set(TILES_CROSS_TRIPLET ${CMAKE_SYSTEM_PROCESSOR}-linux-gnu)
find_program(CMAKE_CXX_COMPILER NAMES ${TILES_CROSS_TRIPLET}-g++ REQUIRED)
set(CMAKE_LIBRARY_ARCHITECTURE ${TILES_CROSS_TRIPLET})

# Headers and libraries come from the target's folders only; programs run on the build
# machine.
set(CMAKE_TRY_COMPILE_PLATFORM_VARIABLES TILES_TARGET_ROOT)
set(CMAKE_FIND_ROOT_PATH ${TILES_TARGET_ROOT} /usr/${TILES_CROSS_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# There is no binfmt handler to start the target's programs: qemu runs them, with the
# target's C and C++ libraries from the cross compiler's folder.
find_program(TILES_QEMU NAMES qemu-${CMAKE_SYSTEM_PROCESSOR} qemu-${CMAKE_SYSTEM_PROCESSOR}-static)
if(TILES_QEMU)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${TILES_QEMU} -L /usr/${TILES_CROSS_TRIPLET})
endif()
