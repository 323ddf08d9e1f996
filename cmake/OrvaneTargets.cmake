# Helpers shared by every folder's CMakeLists.txt.

# Warnings for our own code; the libraries that read camera files also check conversions.
function(orvane_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wshadow)
  if(ORVANE_STRICT_CONVERSIONS)
    target_compile_options(${target} PRIVATE -Wconversion)
  endif()
endfunction()

function(orvane_strict_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wshadow -Wconversion)
endfunction()

# Coverage instrumentation for a library that a fuzz target exercises (libFuzzer builds only).
function(orvane_fuzz_instrument)
  if(ORVANE_LIBFUZZER)
    foreach(target IN LISTS ARGN)
      target_compile_options(${target} PRIVATE -fsanitize=fuzzer-no-link)
    endforeach()
  endif()
endfunction()

# orvane_fuzzer(NAME LIBS lib... REPLAY_ARGS arg... [REPLAY_MAIN file])
# A fuzz target NAME.cpp: a libFuzzer program when ORVANE_LIBFUZZER is on, otherwise linked with
# REPLAY_MAIN (the folder's fuzz_replay_main.cpp unless given) and registered as a ctest test run
# with REPLAY_ARGS. The libFuzzer build lists the target with the folders among REPLAY_ARGS (its
# seeds; the real samples are left out, too large for a corpus) in fuzz_targets.txt of the build
# folder.
function(orvane_fuzzer name)
  cmake_parse_arguments(ARG "" "REPLAY_MAIN" "LIBS;REPLAY_ARGS" ${ARGN})
  if(NOT ARG_REPLAY_MAIN)
    set(ARG_REPLAY_MAIN fuzz_replay_main.cpp)
  endif()
  if(ORVANE_LIBFUZZER)
    add_executable(${name} ${name}.cpp)
    target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    set_property(GLOBAL APPEND PROPERTY ORVANE_FUZZERS ${name})
    set(seedFolders "")
    foreach(arg IN LISTS ARG_REPLAY_ARGS)
      if(IS_DIRECTORY "${arg}" AND NOT arg STREQUAL ORVANE_SAMPLES_DIR)
        string(APPEND seedFolders " ${arg}")
      endif()
    endforeach()
    file(APPEND "${PROJECT_BINARY_DIR}/fuzz_targets.txt" "${name}${seedFolders}\n")
  else()
    add_executable(${name} ${name}.cpp ${ARG_REPLAY_MAIN})
    add_test(NAME ${name} COMMAND ${name} ${ARG_REPLAY_ARGS})
    set_tests_properties(${name} PROPERTIES
      ENVIRONMENT "ORVANE_SAMPLES_DIR=${ORVANE_SAMPLES_DIR}" LABELS fuzz)
  endif()
  target_link_libraries(${name} PRIVATE ${ARG_LIBS})
  orvane_warnings(${name})
endfunction()

# The environment of a test built with AddressSanitizer: leaks fail the test, except the
# allocations that Qt and the libraries beneath it (fontconfig, glib) keep until the process ends
# by design, listed by their own functions in tests/lsan.supp.
set(ORVANE_SANITIZER_TEST_ENVIRONMENT
    "ASAN_OPTIONS=detect_leaks=1"
    "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/lsan.supp:print_suppressions=0")

# Test code is compiled with light optimisation and line tables only: it is most of what the
# build compiles, and what it calls in the libraries keeps the libraries' own optimisation.
function(orvane_test_options target)
  target_compile_options(${target} PRIVATE -O1 -g1)
endfunction()

# orvane_gtest(NAME source... LIBS lib... [LABELS l...])
# A GoogleTest program; each test case becomes its own ctest test.
function(orvane_gtest name)
  cmake_parse_arguments(ARG "" "" "LIBS;LABELS" ${ARGN})
  add_executable(${name} ${ARG_UNPARSED_ARGUMENTS})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gtest_main)
  orvane_warnings(${name})
  orvane_test_options(${name})
  target_compile_definitions(${name} PRIVATE
    ORVANE_SAMPLES_DIR="${ORVANE_SAMPLES_DIR}" ORVANE_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  set(props ENVIRONMENT "ORVANE_SAMPLES_DIR=${ORVANE_SAMPLES_DIR}")
  if(ARG_LABELS)
    list(APPEND props LABELS "${ARG_LABELS}")
  endif()
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60 PROPERTIES ${props})
endfunction()

# orvane_qtest(NAME source... LIBS lib...)
# A Qt Test program run on the offscreen platform.
function(orvane_qtest name)
  cmake_parse_arguments(ARG "" "" "LIBS;LABELS" ${ARGN})
  add_executable(${name} ${ARG_UNPARSED_ARGUMENTS})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} Qt5::Test)
  set_target_properties(${name} PROPERTIES AUTOMOC ON)
  orvane_warnings(${name})
  orvane_test_options(${name})
  target_compile_definitions(${name} PRIVATE
    ORVANE_SAMPLES_DIR="${ORVANE_SAMPLES_DIR}" ORVANE_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    ORVANE_BINARY_DIR="${PROJECT_BINARY_DIR}")
  add_test(NAME ${name} COMMAND ${name})
  set(environment "QT_QPA_PLATFORM=offscreen;ORVANE_SAMPLES_DIR=${ORVANE_SAMPLES_DIR}")
  if(ORVANE_SANITIZE)
    list(APPEND environment ${ORVANE_SANITIZER_TEST_ENVIRONMENT})
  endif()
  set_tests_properties(${name} PROPERTIES ENVIRONMENT "${environment}")
  if(ARG_LABELS)
    set_tests_properties(${name} PROPERTIES LABELS "${ARG_LABELS}")
  endif()
endfunction()
