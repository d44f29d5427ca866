# The .deb made from this build with CPack, unpacked into a scratch root and run
# (label package). Needs dpkg-deb, which every Debian system has. Not in a cross build:
# cpack and dpkg-deb are the build machine's, and would run under the target's emulator.
find_program(TILES_DPKG_DEB dpkg-deb)
if(NOT TILES_DPKG_DEB OR WIN32 OR CMAKE_CROSSCOMPILING)
  return()
endif()
add_executable(package_tests package_test.cpp)
target_link_libraries(package_tests PRIVATE program_runner GTest::gtest_main tiles_warnings)
target_compile_definitions(package_tests PRIVATE
  CPACK_PROGRAM="${CMAKE_CPACK_COMMAND}" CPACK_CONFIG="${CMAKE_BINARY_DIR}/CPackConfig.cmake"
  DPKG_DEB_PROGRAM="${TILES_DPKG_DEB}" SOURCE_DIR="${PROJECT_SOURCE_DIR}"
  BUILT_TILEGRAB="$<TARGET_FILE:tilegrab>" BUILT_TILEPUT="$<TARGET_FILE:tileput>"
  BUILT_TILECHECK="$<TARGET_FILE:tilecheck>" BUILT_TILEPATCH="$<TARGET_FILE:tilepatch>"
  BUILT_TILEFIND="$<TARGET_FILE:tilefind>")
# One process, so that its tests share one run of cpack.
add_test(NAME package.deb COMMAND package_tests)
set_tests_properties(package.deb PROPERTIES LABELS package)
