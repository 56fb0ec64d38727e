include(GoogleTest)

# kp_add_gtest(<name> LABEL <unit|gl|net|e2e> SOURCES <files...> LIBS <targets...> [TIMEOUT <s>]
#              [THREADED] [RUN_SERIAL] [RESOURCE_LOCK <resources...>])
# One GoogleTest executable; each of its cases is a ctest entry named <name>.<Suite>.<Case>, with the label.
# The cases are listed when ctest runs, so the build never starts a test program.
# THREADED: the code under test runs threads of its own; a second label, `threaded`, picks the programs that
# scripts/test-sanitizers runs under ThreadSanitizer.
# RUN_SERIAL: no other test runs beside a case (real input, screenshots of the display).
# RESOURCE_LOCK: cases of every program that names the same resource (a fixed shared-image name, a fixed
# address and port) never overlap.
function(kp_add_gtest name)
  cmake_parse_arguments(T "RUN_SERIAL;THREADED" "LABEL;TIMEOUT" "SOURCES;LIBS;RESOURCE_LOCK" ${ARGN})
  if(NOT T_LABEL)
    message(FATAL_ERROR "kp_add_gtest(${name}): LABEL is required")
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  add_executable(${name} ${T_SOURCES})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main Threads::Threads)

  gtest_discover_tests(${name} TEST_PREFIX "${name}." DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60)

  # The discovered cases get their properties from a file read after the list: gtest_discover_tests'
  # own PROPERTIES loses the separators inside a value such as a two-variable ENVIRONMENT.
  set(labels ${T_LABEL})
  if(T_THREADED)
    list(APPEND labels threaded)
    set_property(GLOBAL APPEND PROPERTY KP_THREADED_TESTS ${name})
  endif()
  set(properties "LABELS [==[${labels}]==] TIMEOUT ${T_TIMEOUT}")
  string(APPEND properties
         " ENVIRONMENT [==[URGCALIB_SOURCE_DIR=${PROJECT_SOURCE_DIR};URGCALIB_BINARY_DIR=${CMAKE_BINARY_DIR}]==]")
  if(T_RUN_SERIAL)
    string(APPEND properties " RUN_SERIAL TRUE")
  endif()
  if(T_RESOURCE_LOCK)
    string(APPEND properties " RESOURCE_LOCK [==[${T_RESOURCE_LOCK}]==]")
  endif()
  set(properties_file ${CMAKE_CURRENT_BINARY_DIR}/${name}_properties.cmake)
  file(WRITE ${properties_file}
       "if(${name}_TESTS)\n  set_tests_properties(\${${name}_TESTS} PROPERTIES ${properties})\nendif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${properties_file})
endfunction()

# kp_add_benchmark(<name> SOURCES <files...> LIBS <targets...>): a Google Benchmark program, never a test.
function(kp_add_benchmark name)
  cmake_parse_arguments(B "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${B_SOURCES})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
  target_link_libraries(${name} PRIVATE ${B_LIBS} benchmark::benchmark Threads::Threads)
endfunction()
