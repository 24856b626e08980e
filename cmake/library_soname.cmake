# tovarin_library_soname(<var> <library>): the soname recorded in the shared library the build
# links against, the name it is loaded by at run time.
function(tovarin_library_soname var library)
  get_filename_component(file "${library}" REALPATH)
  if(CMAKE_OBJDUMP)
    execute_process(COMMAND "${CMAKE_OBJDUMP}" -p "${file}" OUTPUT_VARIABLE headers
      RESULT_VARIABLE failed ERROR_QUIET)
  endif()
  if(NOT CMAKE_OBJDUMP OR failed OR NOT headers MATCHES "SONAME +([^ \r\n]+)")
    message(FATAL_ERROR "No soname found in ${library} (is it a shared library?); "
      "configure with -DTOVARIN_LINK_LIBRARIES_DIRECTLY=ON to link it instead")
  endif()
  set(${var} "${CMAKE_MATCH_1}" PARENT_SCOPE)
endfunction()
