# Makes the .zip of the Windows build with CPack and checks that it holds every program and
# the README, side by side at its top, and that its programs import Windows' own DLLs alone.
#   cmake -DCPACK=... -DCONFIG=.../CPackConfig.cmake -DOBJDUMP=... -DWORK=dir -P zip_contents.cmake
include(${CMAKE_CURRENT_LIST_DIR}/imports.cmake)
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
execute_process(COMMAND ${CPACK} -G ZIP --config ${CONFIG} -B ${WORK}
  RESULT_VARIABLE packed OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT packed EQUAL 0)
  message(FATAL_ERROR "cpack failed: ${output}")
endif()
file(GLOB zips ${WORK}/*.zip)
list(LENGTH zips count)
if(NOT count EQUAL 1)
  message(FATAL_ERROR "expected one .zip in ${WORK}, found: ${zips}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E tar tf ${zips}
  RESULT_VARIABLE listed OUTPUT_VARIABLE listing ERROR_VARIABLE errors)
if(NOT listed EQUAL 0)
  message(FATAL_ERROR "cannot list ${zips}: ${errors}")
endif()
get_filename_component(folder ${zips} NAME_WLE)
foreach(file tilegrab.exe tileput.exe tilecheck.exe tilepatch.exe tilefind.exe README.md)
  string(FIND "${listing}" "${folder}/${file}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "${zips} lacks ${file}:\n${listing}")
  endif()
endforeach()

set(unpacked ${WORK}/unpacked)
file(MAKE_DIRECTORY ${unpacked})
execute_process(COMMAND ${CMAKE_COMMAND} -E tar xf ${zips} WORKING_DIRECTORY ${unpacked}
  RESULT_VARIABLE extracted ERROR_VARIABLE errors)
if(NOT extracted EQUAL 0)
  message(FATAL_ERROR "cannot unpack ${zips}: ${errors}")
endif()
file(GLOB_RECURSE programs ${unpacked}/*.exe)
check_imports(${OBJDUMP} ${programs})
message(STATUS "${zips} holds every program and the README; they import KERNEL32 and msvcrt alone")
