# tessaro_add_test(NAME name SOURCES a.cpp b.cpp LIBS lib1 lib2 [LABELS l] [TIMEOUT s])
# One GoogleTest executable; every TEST becomes its own CTest case. Tests run
# without a display (offscreen platform) and with a bound on their time.
function(tessaro_add_test)
  cmake_parse_arguments(T "" "NAME;TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 120)
  endif()
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} tessaro_test_main GTest::gtest GTest::gmock)
  gtest_discover_tests(${T_NAME}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES
      ENVIRONMENT "QT_QPA_PLATFORM=offscreen;TESSARO_BUILD_DIR=${CMAKE_BINARY_DIR};TESSARO_SOURCE_DIR=${CMAKE_SOURCE_DIR};${TESSARO_SANITIZER_ENV}"
      TIMEOUT ${T_TIMEOUT}
      LABELS "${T_LABELS}")
endfunction()

# Sanitized builds (TESSARO_SANITIZE): every finding fails the process that
# made it, the programs the tests start included; leaks found inside Qt and
# system libraries are suppressed in cmake/lsan.supp. scripts/test.sh exports
# the same for the test discovery.
set(TESSARO_SANITIZER_ENV "")
if(TESSARO_SANITIZE)
  set(TESSARO_SANITIZER_ENV
    "ASAN_OPTIONS=halt_on_error=1:detect_leaks=1:strict_string_checks=1"
    "UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1"
    "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/cmake/lsan.supp:print_suppressions=0")
endif()

# libFuzzer targets need clang.
set(TESSARO_FUZZING OFF)
if(TESSARO_BUILD_FUZZ AND CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  set(TESSARO_FUZZING ON)
endif()

# tessaro_add_fuzz(NAME name SOURCES a.cpp LIBS lib1 CORPUS dir [MAX_LEN n] [RUNS n])
# One libFuzzer target with its seed corpus (CORPUS, relative to the calling
# folder: valid files of the format, kept in the repository) and a CTest pass
# over the seeds and RUNS fixed-seed mutations. scripts/fuzz.sh runs it longer;
# new inputs go to the build folder, never into the seeds. Without clang the
# target is built with a plain main() that runs the seeds once (NAME_seeds).
function(tessaro_add_fuzz)
  if(NOT TESSARO_BUILD_FUZZ)
    return()
  endif()
  cmake_parse_arguments(F "" "NAME;CORPUS;MAX_LEN;RUNS" "SOURCES;LIBS" ${ARGN})
  if(NOT TESSARO_FUZZING)
    add_executable(${F_NAME} ${F_SOURCES} ${PROJECT_SOURCE_DIR}/tests/support/FuzzReplayMain.cpp)
    target_link_libraries(${F_NAME} PRIVATE ${F_LIBS})
    target_include_directories(${F_NAME} PRIVATE ${PROJECT_SOURCE_DIR}/tests/support)
    add_test(NAME ${F_NAME}_seeds COMMAND ${F_NAME} ${CMAKE_CURRENT_SOURCE_DIR}/${F_CORPUS})
    set_tests_properties(${F_NAME}_seeds PROPERTIES TIMEOUT 120
      ENVIRONMENT "QT_QPA_PLATFORM=offscreen;${TESSARO_SANITIZER_ENV}")
    return()
  endif()
  if(NOT F_MAX_LEN)
    set(F_MAX_LEN 4096)
  endif()
  if(NOT F_RUNS)
    set(F_RUNS 20000)
  endif()
  add_executable(${F_NAME} ${F_SOURCES})
  target_link_libraries(${F_NAME} PRIVATE ${F_LIBS})
  target_include_directories(${F_NAME} PRIVATE ${PROJECT_SOURCE_DIR}/tests/support)
  target_compile_options(${F_NAME} PRIVATE -fsanitize=fuzzer)
  target_link_options(${F_NAME} PRIVATE -fsanitize=fuzzer)
  set(corpus ${CMAKE_CURRENT_SOURCE_DIR}/${F_CORPUS})
  set(scratch ${CMAKE_CURRENT_BINARY_DIR}/${F_NAME}_short)
  set_target_properties(${F_NAME} PROPERTIES TESSARO_FUZZ_CORPUS ${corpus} TESSARO_FUZZ_MAX_LEN ${F_MAX_LEN})
  add_dependencies(fuzz_targets ${F_NAME})
  set_property(GLOBAL APPEND PROPERTY TESSARO_FUZZ_TARGETS ${F_NAME})
  # A fresh scratch corpus each time keeps the pass repeatable.
  add_test(NAME ${F_NAME}_short
    COMMAND sh -c "rm -rf \"$1\" && mkdir -p \"$1\" && shift && exec \"$@\""
            sh ${scratch} $<TARGET_FILE:${F_NAME}> -runs=${F_RUNS} -seed=1 -max_len=${F_MAX_LEN}
            -artifact_prefix=${scratch}/ ${scratch} ${corpus})
  set_tests_properties(${F_NAME}_short PROPERTIES TIMEOUT 300
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;${TESSARO_SANITIZER_ENV}")
endfunction()

# build/fuzz-targets.txt: one line per fuzz target for scripts/fuzz.sh:
# name, executable, seed corpus, maximum input length.
function(tessaro_write_fuzz_manifest)
  get_property(targets GLOBAL PROPERTY TESSARO_FUZZ_TARGETS)
  set(manifest "")
  foreach(t IN LISTS targets)
    get_target_property(corpus ${t} TESSARO_FUZZ_CORPUS)
    get_target_property(max_len ${t} TESSARO_FUZZ_MAX_LEN)
    string(APPEND manifest "${t} $<TARGET_FILE:${t}> ${corpus} ${max_len}\n")
  endforeach()
  file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/fuzz-targets.txt CONTENT "${manifest}")
endfunction()

# tessaro_add_bench(NAME name SOURCES a.cpp LIBS lib1)
function(tessaro_add_bench)
  cmake_parse_arguments(B "" "NAME" "SOURCES;LIBS" ${ARGN})
  add_executable(${B_NAME} ${B_SOURCES})
  target_link_libraries(${B_NAME} PRIVATE ${B_LIBS} benchmark::benchmark)
  target_include_directories(${B_NAME} PRIVATE ${PROJECT_SOURCE_DIR}/bench/support)
endfunction()
