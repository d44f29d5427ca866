# The DLLs that Windows programs import, as objdump lists them, checked to be Windows' own
# alone (KERNEL32 and the C runtime, msvcrt): every library, libpng and zlib included, is
# linked in, so that each .exe stands alone.
#   cmake -DOBJDUMP=... -DPROGRAMS="a.exe;b.exe" -P imports.cmake
# or include() it and call check_imports(objdump program...).
function(check_imports objdump)
  foreach(program ${ARGN})
    execute_process(COMMAND ${objdump} -p ${program}
      RESULT_VARIABLE dumped OUTPUT_VARIABLE dump ERROR_VARIABLE errors)
    if(NOT dumped EQUAL 0)
      message(FATAL_ERROR "cannot read the imports of ${program}: ${errors}")
    endif()
    string(REGEX MATCHALL "DLL Name: [^\r\n]+" lines "${dump}")
    if(NOT lines)
      message(FATAL_ERROR "objdump lists no imports of ${program}:\n${dump}")
    endif()
    foreach(line ${lines})
      string(REPLACE "DLL Name: " "" dll "${line}")
      string(TOLOWER "${dll}" dll_name)
      if(NOT dll_name MATCHES "^(kernel32|msvcrt)\\.dll$")
        message(FATAL_ERROR "${program} imports ${dll}; it may import KERNEL32 and msvcrt alone")
      endif()
    endforeach()
  endforeach()
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  check_imports(${OBJDUMP} ${PROGRAMS})
  message(STATUS "${PROGRAMS} import KERNEL32 and msvcrt alone")
endif()
