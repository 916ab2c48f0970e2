# GoogleTest from Debian's sources, built the same way for the host and for Windows.
set(SONAREL_GOOGLETEST_DIR /usr/src/googletest CACHE PATH "GoogleTest source tree used for the tests")
if(EXISTS ${SONAREL_GOOGLETEST_DIR}/CMakeLists.txt)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
  add_subdirectory(${SONAREL_GOOGLETEST_DIR} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
  set(SONAREL_HAVE_GOOGLETEST ON)
else()
  message(STATUS "No GoogleTest sources at ${SONAREL_GOOGLETEST_DIR}: tests are not built")
  set(SONAREL_HAVE_GOOGLETEST OFF)
endif()

# sonarel_crash_fails(<test>...): under Wine a crashed program can end with status 0;
# the backtrace that Wine's debugger prints (the stage turns its dialog off) is what
# shows the crash, so it fails the test.
function(sonarel_crash_fails)
  if(WIN32)
    set_tests_properties(${ARGN} PROPERTIES
      FAIL_REGULAR_EXPRESSION "Unhandled (page fault|exception|stack overflow)|wine: Assertion|Backtrace:")
  endif()
endfunction()

# sonarel_test(<name> SOURCES ... LIBS ... [LABELS ...] [TIMEOUT s])
# One executable is one ctest test: under Wine every process start costs about half a second.
function(sonarel_test name)
  cmake_parse_arguments(T "" "TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
  if(NOT SONAREL_HAVE_GOOGLETEST)
    return()
  endif()
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest_main GTest::gmock)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/tests)
  if(WIN32)
    target_link_options(${name} PRIVATE -static)
  endif()
  add_test(NAME ${name} COMMAND ${name} --gtest_brief=1)
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  set_tests_properties(${name} PROPERTIES TIMEOUT ${T_TIMEOUT}
    ENVIRONMENT "SONAREL_TEST_DATA=${CMAKE_CURRENT_SOURCE_DIR}")
  sonarel_crash_fails(${name})
  if(T_LABELS)
    set_tests_properties(${name} PROPERTIES LABELS "${T_LABELS}")
  endif()
endfunction()
