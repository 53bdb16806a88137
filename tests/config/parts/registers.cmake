# Register table, reads and writes over the link, the registers command.
tessaro_add_test(NAME test_register_table
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/../registers/test_register_table.cpp
  LIBS tessaro_config)
tessaro_add_test(NAME test_register_io
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/../registers/test_register_io.cpp
          ${CMAKE_CURRENT_LIST_DIR}/../registers/FakeRegisterReader.h
          ${CMAKE_CURRENT_LIST_DIR}/../registers/RegisterFixture.h
  LIBS tessaro_config Qt6::Network)
target_include_directories(test_register_io PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../registers)
# Regions: the regions file, channel lists, the panel state, the dialog steps.
tessaro_add_test(NAME test_regions
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/../registers/test_regions.cpp
          ${CMAKE_CURRENT_LIST_DIR}/../registers/FakeRegisterReader.h
          ${CMAKE_CURRENT_LIST_DIR}/../registers/RegisterFixture.h
  LIBS tessaro_config Qt6::Network)
target_include_directories(test_regions PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../registers)
# Registers and regions against reader-sim (loopback TCP, socat ptys) and the
# "registers" command of tessaro-cli.
tessaro_add_test(NAME test_registers_sim
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/../registers/test_registers_sim.cpp
  LIBS tessaro_config Qt6::Network)
target_include_directories(test_registers_sim PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../../link)
foreach(tool reader-sim tessaro-cli)
  if(TARGET ${tool})
    add_dependencies(test_registers_sim ${tool})
  endif()
endforeach()
# The "Registers" page, the frequency panel and the region dialog.
if(TARGET tessaro_config_ui)
  tessaro_add_test(NAME test_registers_ui
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/../registers/test_registers_ui.cpp
            ${CMAKE_CURRENT_LIST_DIR}/../registers/FakeRegisterReader.h
            ${CMAKE_CURRENT_LIST_DIR}/../registers/RegisterFixture.h
    LIBS tessaro_config_ui Qt6::Network Qt6::Test)
  target_include_directories(test_registers_ui PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../registers)
endif()
# libFuzzer target for the regions file, register replies, channel lists and
# grid text; clang only (see tests/tags for how to run it longer). CTest runs a
# short fixed-seed pass.
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  add_executable(fuzz_registers ${CMAKE_CURRENT_LIST_DIR}/../registers/fuzz_registers.cpp)
  target_link_libraries(fuzz_registers PRIVATE tessaro_config)
  target_compile_options(fuzz_registers PRIVATE -fsanitize=fuzzer)
  target_link_options(fuzz_registers PRIVATE -fsanitize=fuzzer)
  add_test(NAME fuzz_registers_short COMMAND fuzz_registers -runs=200000 -seed=1 -max_len=600)
  set_tests_properties(fuzz_registers_short PROPERTIES TIMEOUT 300)
endif()
