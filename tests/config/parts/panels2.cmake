# Window rules of UpdateUI, and the whole-reader operations against reader-sim.
tessaro_add_test(NAME test_window_rules
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/../panels/test_window_rules.cpp
  LIBS tessaro_config)
tessaro_add_test(NAME test_panel_sim
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/../panels/test_panel_sim.cpp
  LIBS tessaro_config Qt6::Network
  TIMEOUT 60)
target_include_directories(test_panel_sim PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../../link)
if(TARGET reader-sim)
  add_dependencies(test_panel_sim reader-sim)
endif()
if(TARGET tessaro_config_ui)
  tessaro_add_test(NAME test_radio_panels_ui
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/../panels/test_radio_panels_ui.cpp
    LIBS tessaro_config_ui Qt6::Test
    TIMEOUT 60)
endif()
