# cmake -DFILES="a;b" -P check_no_qt.cmake: fails when any of the executables needs a Qt shared library.
# Run by CTest on the test programs of the UI-free libraries, so a clean build shows what they link.
find_program(READELF readelf REQUIRED)
foreach(f ${FILES})
  execute_process(COMMAND ${READELF} -d ${f} OUTPUT_VARIABLE out RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "cannot read ${f}")
  endif()
  string(REGEX MATCHALL "\\[lib(Qt|EGL|GL)[^]]*\\]" found "${out}")
  if(found)
    message(FATAL_ERROR "${f} links ${found}")
  endif()
  message(STATUS "${f}: no Qt")
endforeach()
