# Helpers shared by every target of the project.

add_library(pennet_warnings INTERFACE)
target_compile_options(pennet_warnings INTERFACE -Wall -Wextra)
if(PENNET_WERROR)
  target_compile_options(pennet_warnings INTERFACE -Werror)
endif()

if(PENNET_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

if(PENNET_FUZZ)
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

# pennet_library(NAME SOURCES a.cpp ... DEPS dep ... [PRIVATE_DEPS dep ...])
# A library target named after its folder under libs/; includes are written from libs/.
function(pennet_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;PRIVATE_DEPS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC "${CMAKE_SOURCE_DIR}/libs")
  target_link_libraries(${name} PUBLIC ${ARG_DEPS} PRIVATE pennet_warnings ${ARG_PRIVATE_DEPS})
endfunction()

# pennet_tests(LIB SOURCES a_test.cpp ... [DEPS dep ...] [ENV VAR=value ...])
# One GoogleTest executable per library, its cases registered with CTest one by one.
function(pennet_tests lib)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;ENV" ${ARGN})
  if(NOT PENNET_TESTS)
    return()
  endif()
  set(exe ${lib}_tests)
  add_executable(${exe} ${ARG_SOURCES})
  target_link_libraries(${exe} PRIVATE ${lib} ${ARG_DEPS} GTest::gtest GTest::gmock GTest::gtest_main pennet_warnings)
  target_compile_definitions(${exe} PRIVATE
    PENNET_TESTDATA="${PENNET_TESTDATA}"
    PENNET_FIXTURES="${PENNET_FIXTURES}"
    PENNET_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
  gtest_discover_tests(${exe}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen;${ARG_ENV}" LABELS ${lib})
endfunction()

# pennet_tool(NAME SOURCES ... DEPS ...): a developer tool built with the tests, never installed.
function(pennet_tool name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  if(NOT PENNET_TESTS)
    return()
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} pennet_warnings)
endfunction()

# pennet_fuzzer(NAME SOURCES ... DEPS ...): a libFuzzer target, built only by `make fuzz`.
function(pennet_fuzzer name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  if(NOT PENNET_FUZZ)
    return()
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} pennet_warnings)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  set_property(GLOBAL APPEND PROPERTY PENNET_FUZZERS ${name})
endfunction()

# pennet_bench(NAME SOURCES ... DEPS ...): a Google Benchmark program in bench/.
function(pennet_bench name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} benchmark::benchmark pennet_warnings)
  set_property(GLOBAL APPEND PROPERTY PENNET_BENCHES ${name})
endfunction()
