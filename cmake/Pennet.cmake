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
# Dependencies are named, not looked up: a library folder added later in name order is resolved when the
# project is generated, and pennet_check_dependencies() refuses a name that never became a target.
function(pennet_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;PRIVATE_DEPS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC "${CMAKE_SOURCE_DIR}/libs")
  target_link_libraries(${name} PUBLIC ${ARG_DEPS} PRIVATE pennet_warnings ${ARG_PRIVATE_DEPS})
  set_property(GLOBAL APPEND PROPERTY PENNET_LIBRARIES ${name})
  set_property(GLOBAL PROPERTY PENNET_DEPS_${name} ${ARG_DEPS} ${ARG_PRIVATE_DEPS})
endfunction()

# pennet_ui_free(NAME): NAME must never link Qt, `ui` or `kit`, not even through another library.
function(pennet_ui_free name)
  set_property(GLOBAL APPEND PROPERTY PENNET_UI_FREE ${name})
endfunction()

# Everything NAME links, directly or through other targets, as a list in `out`.
function(pennet_link_closure name out)
  set(seen)
  set(todo ${name})
  while(todo)
    list(POP_FRONT todo t)
    if(t IN_LIST seen)
      continue()
    endif()
    list(APPEND seen ${t})
    get_property(ours GLOBAL PROPERTY PENNET_DEPS_${t} SET)
    if(ours)
      get_property(deps GLOBAL PROPERTY PENNET_DEPS_${t})
    elseif(TARGET ${t})
      get_target_property(deps ${t} INTERFACE_LINK_LIBRARIES)
      if(NOT deps)
        set(deps)
      endif()
    else()
      set(deps)
    endif()
    foreach(d ${deps})
      # Generator expressions of imported targets ($<LINK_ONLY:x>) name a target inside them.
      string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" d "${d}")
      if(NOT d MATCHES "^\\$<")
        list(APPEND todo ${d})
      endif()
    endforeach()
  endwhile()
  list(REMOVE_ITEM seen ${name})
  set(${out} ${seen} PARENT_SCOPE)
endfunction()

# Called once every folder is added: every named dependency of a library is a target, and the UI-free
# libraries reach no Qt, `ui` or `kit` through anything they link.
function(pennet_check_dependencies)
  get_property(libs GLOBAL PROPERTY PENNET_LIBRARIES)
  foreach(lib ${libs})
    get_property(deps GLOBAL PROPERTY PENNET_DEPS_${lib})
    foreach(d ${deps})
      if(NOT TARGET ${d})
        message(FATAL_ERROR "${lib} depends on `${d}`, which is not a target: add its folder or drop the dependency")
      endif()
    endforeach()
  endforeach()
  get_property(free GLOBAL PROPERTY PENNET_UI_FREE)
  foreach(lib ${free})
    if(NOT TARGET ${lib})
      continue()
    endif()
    pennet_link_closure(${lib} closure)
    foreach(d ${closure})
      if(d MATCHES "^Qt[0-9]*::" OR d STREQUAL "ui" OR d STREQUAL "kit")
        message(FATAL_ERROR "${lib} is UI-free but links `${d}`")
      endif()
    endforeach()
  endforeach()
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

# pennet_sort_sources(FILE ...): sorts source files, given relative to their library folder, into the
# lists `sources`, `tests` (*_test.cpp), `tools` (tools/...) and `fuzzers` (fuzz/...) of the caller;
# files under testdata/ go nowhere.
macro(pennet_sort_sources)
  set(sources)
  set(tests)
  set(tools)
  set(fuzzers)
  foreach(f ${ARGN})
    if(f MATCHES "^tools/")
      list(APPEND tools ${f})
    elseif(f MATCHES "^fuzz/")
      list(APPEND fuzzers ${f})
    elseif(f MATCHES "^testdata/")
    elseif(f MATCHES "_test\\.cpp$")
      list(APPEND tests ${f})
    else()
      list(APPEND sources ${f})
    endif()
  endforeach()
endmacro()

# pennet_module(NAME DEPS dep ... [PRIVATE_DEPS dep ...] [TEST_DEPS dep ...] [TEST_ENV VAR=value ...])
# The usual shape of a library folder, found by globbing so that adding a file needs no edit here:
#   *.cpp and sub/*.cpp        the library (files ending in _test.cpp excluded)
#   *_test.cpp, sub/*_test.cpp its GoogleTest executable NAME_tests
#   tools/X_Y.cpp              a developer tool `X-Y`, built with the tests
#   fuzz/fuzz_X.cpp            a libFuzzer target, built by `make fuzz`
function(pennet_module name)
  cmake_parse_arguments(ARG "" "" "DEPS;PRIVATE_DEPS;TEST_DEPS;TEST_ENV" ${ARGN})
  set(dir ${CMAKE_CURRENT_SOURCE_DIR})
  file(GLOB_RECURSE all CONFIGURE_DEPENDS RELATIVE ${dir} ${dir}/*.cpp)
  pennet_sort_sources(${all})
  if(NOT sources)
    return()  # a library folder that holds nothing yet
  endif()
  pennet_library(${name} SOURCES ${sources} DEPS ${ARG_DEPS} PRIVATE_DEPS ${ARG_PRIVATE_DEPS})
  if(tests)
    pennet_tests(${name} SOURCES ${tests} DEPS ${ARG_TEST_DEPS} base ENV ${ARG_TEST_ENV})
  endif()
  foreach(t ${tools})
    get_filename_component(stem ${t} NAME_WE)
    string(REPLACE "_" "-" tool ${stem})
    pennet_tool(${tool} SOURCES ${t} DEPS ${name} ${ARG_TEST_DEPS})
  endforeach()
  foreach(fz ${fuzzers})
    get_filename_component(stem ${fz} NAME_WE)
    pennet_fuzzer(${stem} SOURCES ${fz} DEPS ${name})
  endforeach()
endfunction()

# pennet_window_test(NAME name LABEL label TIMEOUT seconds COMMAND program args...)
# A test that runs a whole program in real windows on a virtual X display of its own (scripts/virtual-display,
# which also waits for its server to be gone before the next test starts one). Such tests take turns all the
# same: they are slow and share the machine's fonts and caches. The known leaks of the X and font libraries
# are suppressed. Nothing is added where Xvfb is missing.
function(pennet_window_test)
  cmake_parse_arguments(W "" "NAME;LABEL;TIMEOUT" "COMMAND" ${ARGN})
  find_program(XVFB Xvfb)
  if(NOT XVFB)
    return()
  endif()
  add_test(NAME ${W_NAME} COMMAND ${PROJECT_SOURCE_DIR}/scripts/virtual-display ${W_COMMAND})
  set_tests_properties(${W_NAME} PROPERTIES RESOURCE_LOCK xvfb LABELS ${W_LABEL} TIMEOUT ${W_TIMEOUT}
                       ENVIRONMENT "QT_QPA_PLATFORM=xcb;LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/libs/ui/tools/lsan_suppressions.txt")
endfunction()
