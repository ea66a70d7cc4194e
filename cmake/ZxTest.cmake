# zx_add_test(NAME name KIND unit|integration|e2e SOURCES ... LIBS ...)
#   unit:        pure code and files in temporary folders; built in the sanitizer build too.
#   integration: runs ffmpeg/ffprobe or other programs.
#   e2e:         needs a display (Xvfb).
# Each GoogleTest case becomes its own CTest test carrying the kind as its label.
include(GoogleTest)
function(zx_add_test)
  cmake_parse_arguments(T "" "NAME;KIND" "SOURCES;LIBS" ${ARGN})
  if(ZX_TESTS STREQUAL "fuzz" OR ZX_TESTS STREQUAL "none")
    return()
  endif()
  if(NOT ZX_TESTS STREQUAL "all" AND NOT T_KIND IN_LIST ZX_TESTS)
    return()
  endif()
  find_package(GTest REQUIRED)
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} zx_test_support GTest::gtest GTest::gmock
                        GTest::gtest_main zx_options)
  gtest_discover_tests(${T_NAME} PROPERTIES LABELS ${T_KIND} DISCOVERY_TIMEOUT 60
                       TEST_PREFIX "${T_NAME}.")
  set_property(GLOBAL APPEND PROPERTY ZX_TEST_PROGRAMS "${T_NAME}|${T_KIND}")
endfunction()

# zx_add_fuzzer(NAME name SOURCES ... LIBS ... [CORPUS dir]): a libFuzzer target, only in the
# fuzz build. CORPUS is a folder of seed inputs in the source tree.
function(zx_add_fuzzer)
  cmake_parse_arguments(F "" "NAME;CORPUS" "SOURCES;LIBS" ${ARGN})
  if(NOT ZX_FUZZ)
    return()
  endif()
  add_executable(${F_NAME} ${F_SOURCES})
  target_link_libraries(${F_NAME} PRIVATE ${F_LIBS} zx_options)
  target_link_options(${F_NAME} PRIVATE -fsanitize=fuzzer)
  set_target_properties(${F_NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
  set_property(GLOBAL APPEND PROPERTY ZX_FUZZERS "${F_NAME}|${F_CORPUS}")
endfunction()

