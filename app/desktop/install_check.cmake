# Installs the build into PREFIX (emptied first) and checks that the program, its desktop entry and its
# icon are where a desktop looks for them. Run by CTest: cmake -DBUILD_DIR=... -DPREFIX=... -P this file.
file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${PREFIX}" RESULT_VARIABLE status
                OUTPUT_QUIET)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${status}")
endif()
foreach(f bin/pennet share/applications/pennet.desktop share/icons/hicolor/scalable/apps/pennet.svg)
  if(NOT EXISTS "${PREFIX}/${f}")
    message(FATAL_ERROR "not installed: ${f}")
  endif()
endforeach()
# The installed program runs: `pennet sheet` alone prints its usage and ends with status 2.
execute_process(COMMAND "${CMAKE_COMMAND}" -E env "PENNET_HOME=${PREFIX}/support" "${PREFIX}/bin/pennet" sheet
                RESULT_VARIABLE status OUTPUT_QUIET ERROR_QUIET)
if(NOT status EQUAL 2)
  message(FATAL_ERROR "the installed pennet did not run: ${status}")
endif()
file(STRINGS "${PREFIX}/share/applications/pennet.desktop" exec REGEX "^Exec=")
if(NOT exec STREQUAL "Exec=pennet %U")
  message(FATAL_ERROR "the entry runs ${exec}")
endif()
file(REMOVE_RECURSE "${PREFIX}")
