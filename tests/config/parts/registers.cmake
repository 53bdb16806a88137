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
