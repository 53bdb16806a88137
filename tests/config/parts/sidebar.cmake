# The side bar: every panel's Get and Set against reader-sim, and the side-bar
# widgets with the customer-code editor.
set(_sidebar ${CMAKE_CURRENT_LIST_DIR}/../sidebar)
tessaro_add_test(NAME test_sidebar_sim
  SOURCES ${_sidebar}/test_sidebar_sim.cpp
  LIBS tessaro_config tessaro_tags Qt6::Network
  TIMEOUT 60)
target_include_directories(test_sidebar_sim PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../../link)
if(TARGET reader-sim)
  add_dependencies(test_sidebar_sim reader-sim)
endif()
if(TARGET tessaro_config_ui)
  tessaro_add_test(NAME test_sidebar_ui
    SOURCES ${_sidebar}/test_sidebar_ui.cpp
    LIBS tessaro_config_ui Qt6::Test
    TIMEOUT 60)
endif()
