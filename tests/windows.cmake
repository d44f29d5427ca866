# The Windows build of the programs, cross-compiled with mingw-w64 and run under wine:
# the end-to-end tests against it, and tests that hold it against the Linux build.
# Label `windows`; on with -DTILES_WINDOWS_TESTS=ON.
option(TILES_WINDOWS_TESTS "Also test a Windows build of the programs under wine" OFF)

# Runs the tests of an end-to-end test program once more against the Windows programs,
# in `windows_shards` parts that ctest runs side by side.
set(windows_shards 8)
set(windows_timeout 600)
function(tiles_windows_end_to_end target)
  if(NOT TILES_WINDOWS_TESTS)
    return()
  endif()
  math(EXPR last_shard "${windows_shards} - 1")
  foreach(shard RANGE ${last_shard})
    set(name windows.${target}.${shard})
    add_test(NAME ${name} COMMAND ${target})
    set_tests_properties(${name} PROPERTIES
      LABELS windows
      FIXTURES_REQUIRED wine_prefix
      TIMEOUT ${windows_timeout}
      ENVIRONMENT "${windows_programs_environment};GTEST_TOTAL_SHARDS=${windows_shards};GTEST_SHARD_INDEX=${shard}")
  endforeach()
endfunction()

if(NOT TILES_WINDOWS_TESTS)
  return()
endif()

find_program(TILES_MINGW_CXX NAMES x86_64-w64-mingw32-g++-win32 x86_64-w64-mingw32-g++ REQUIRED)
find_program(TILES_WINE wine REQUIRED)
find_program(TILES_WINEBOOT wineboot REQUIRED)
find_program(TILES_WINESERVER wineserver REQUIRED)
find_program(TILES_MINGW_OBJDUMP NAMES x86_64-w64-mingw32-objdump REQUIRED)

# The static ISA-L that tools/isal_static.sh builds for Windows, or zlib's CRC-32 there.
set(TILES_WINDOWS_CRC32 isal CACHE STRING "The Windows build's CRC-32 library: isal or zlib")
set(TILES_WINDOWS_ISAL_ROOT ${PROJECT_SOURCE_DIR}/build/isal/mingw CACHE PATH
  "ISA-L built for Windows (tools/isal_static.sh mingw)")
# The static libpng that tools/libpng_static.sh builds for Windows.
set(TILES_WINDOWS_PNG_ROOT ${PROJECT_SOURCE_DIR}/build/libpng/mingw CACHE PATH
  "libpng built for Windows (tools/libpng_static.sh mingw)")

include(ExternalProject)
set(windows_build ${CMAKE_BINARY_DIR}/windows)
ExternalProject_Add(windows_programs
  SOURCE_DIR ${PROJECT_SOURCE_DIR}
  BINARY_DIR ${windows_build}
  CMAKE_ARGS
    -DCMAKE_TOOLCHAIN_FILE=${PROJECT_SOURCE_DIR}/cmake/mingw-w64-x86_64.cmake
    -DCMAKE_BUILD_TYPE=${CMAKE_BUILD_TYPE}
    -DTILES_WERROR=${TILES_WERROR}
    -DTILES_CRC32=${TILES_WINDOWS_CRC32}
    -DTILES_ISAL_ROOT=${TILES_WINDOWS_ISAL_ROOT}
    -DTILES_PNG_ROOT=${TILES_WINDOWS_PNG_ROOT}
  BUILD_ALWAYS ON
  INSTALL_COMMAND ""
  BUILD_BYPRODUCTS ${windows_build}/tilegrab.exe ${windows_build}/tileput.exe
    ${windows_build}/tilecheck.exe ${windows_build}/tilepatch.exe ${windows_build}/tilefind.exe
    ${windows_build}/pcx_to_png.exe)
set(windows_tilegrab ${windows_build}/tilegrab.exe)
set(windows_tileput ${windows_build}/tileput.exe)
set(windows_tilecheck ${windows_build}/tilecheck.exe)
set(windows_tilepatch ${windows_build}/tilepatch.exe)
set(windows_tilefind ${windows_build}/tilefind.exe)
set(windows_pcx_to_png ${windows_build}/pcx_to_png.exe)

# A Windows program that holds a file open as an emulator would.
set(hold_file ${CMAKE_CURRENT_BINARY_DIR}/hold_file.exe)
add_custom_command(OUTPUT ${hold_file}
  COMMAND ${TILES_MINGW_CXX} -std=c++20 -O2 -static
    -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wsign-conversion -Wformat=2 -Werror
    -DWIN32_LEAN_AND_MEAN -DNOMINMAX
    ${CMAKE_CURRENT_SOURCE_DIR}/windows/hold_file.cpp -o ${hold_file}
  DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/windows/hold_file.cpp
  COMMENT "Building the Windows file holder for the tests")
add_custom_target(windows_hold_file ALL DEPENDS ${hold_file})

# A prefix of its own in the build tree, and a server started once before the tests and
# stopped after them; quiet, without the .NET and browser add-ons, and with no display,
# which console programs do not need. A hung wine fails its test rather than the run.
set(wine_prefix ${CMAKE_CURRENT_BINARY_DIR}/wineprefix)
set(wine_environment
  WINEPREFIX=${wine_prefix} WINEDEBUG=-all "WINEDLLOVERRIDES=mscoree,mshtml=" DISPLAY=
  WAYLAND_DISPLAY=)
add_test(NAME windows.wine_prefix
  COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/windows/start_wine.sh ${TILES_WINESERVER} ${TILES_WINEBOOT}
    ${CMAKE_CURRENT_BINARY_DIR}/wine.log)
set_tests_properties(windows.wine_prefix PROPERTIES
  LABELS windows ENVIRONMENT "${wine_environment}" FIXTURES_SETUP wine_prefix)
add_test(NAME windows.wine_stop
  COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/windows/stop_wine.sh ${TILES_WINESERVER})
set_tests_properties(windows.wine_stop PROPERTIES
  LABELS windows ENVIRONMENT "${wine_environment}" FIXTURES_CLEANUP wine_prefix)

set(windows_programs_environment
  ${wine_environment} TILEGRAB=${windows_tilegrab} TILEPUT=${windows_tileput}
  TILECHECK=${windows_tilecheck} TILEPATCH=${windows_tilepatch} TILEFIND=${windows_tilefind}
  TILES_RUNNER=${TILES_WINE}
  TILES_CRLF=1)

# tilegrab, tileput, tilecheck, tilefind and the PNG converter of both builds on the same
# inputs, and the replace of a ROM image that is held open.
add_executable(windows_tests windows_test.cpp)
target_link_libraries(windows_tests PRIVATE program_runner GTest::gtest_main tiles_warnings)
target_compile_definitions(windows_tests PRIVATE
  LINUX_TILEGRAB="$<TARGET_FILE:tilegrab>" LINUX_TILEPUT="$<TARGET_FILE:tileput>"
  LINUX_TILECHECK="$<TARGET_FILE:tilecheck>" LINUX_TILEFIND="$<TARGET_FILE:tilefind>"
  LINUX_PCX_TO_PNG="$<TARGET_FILE:pcx_to_png>"
  WINDOWS_TILEGRAB="${windows_tilegrab}" WINDOWS_TILEPUT="${windows_tileput}"
  WINDOWS_TILECHECK="${windows_tilecheck}" WINDOWS_TILEFIND="${windows_tilefind}"
  WINDOWS_PCX_TO_PNG="${windows_pcx_to_png}"
  WINDOWS_HOLD_FILE="${hold_file}" WINE_PROGRAM="${TILES_WINE}" WINE_PREFIX="${wine_prefix}"
  SAMPLE_ROM="${PROJECT_SOURCE_DIR}/sample/SAMPLE.NES")
add_dependencies(windows_tests windows_programs windows_hold_file tilegrab tileput tilecheck
  tilefind pcx_to_png)
gtest_discover_tests(windows_tests TEST_PREFIX windows. NO_PRETTY_VALUES
  PROPERTIES LABELS windows FIXTURES_REQUIRED wine_prefix TIMEOUT ${windows_timeout})

# The .zip made from the Windows build holds every program and the README, and its programs
# import Windows' own DLLs alone; so does the converter, which links libpng.
add_test(NAME windows.zip
  COMMAND ${CMAKE_COMMAND} -DCPACK=${CMAKE_CPACK_COMMAND} -DCONFIG=${windows_build}/CPackConfig.cmake
    -DOBJDUMP=${TILES_MINGW_OBJDUMP} -DWORK=${CMAKE_CURRENT_BINARY_DIR}/windows_zip
    -P ${CMAKE_CURRENT_SOURCE_DIR}/windows/zip_contents.cmake)
set_tests_properties(windows.zip PROPERTIES LABELS windows)
add_test(NAME windows.png_imports
  COMMAND ${CMAKE_COMMAND} -DOBJDUMP=${TILES_MINGW_OBJDUMP} -DPROGRAMS=${windows_pcx_to_png}
    -P ${CMAKE_CURRENT_SOURCE_DIR}/windows/imports.cmake)
set_tests_properties(windows.png_imports PROPERTIES LABELS windows)
