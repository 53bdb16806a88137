# Side-bar panels: builders, replies, rules, register fields and the Get/Set
# operations against a reader on loopback TCP.
tessaro_add_test(NAME test_panel_commands
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/../panels/test_panel_commands.cpp
  LIBS tessaro_config)
tessaro_add_test(NAME test_panel_rules
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/../panels/test_panel_rules.cpp
  LIBS tessaro_config)
tessaro_add_test(NAME test_panel_operations
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/../panels/test_panel_operations.cpp
          ${CMAKE_CURRENT_LIST_DIR}/../panels/FakePanelReader.h
  LIBS tessaro_config Qt6::Network)
target_include_directories(test_panel_operations PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../panels)
