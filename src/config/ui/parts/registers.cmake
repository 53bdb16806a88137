# The "Registers" page, the frequency panel's region controls, the region
# warning and the region dialog.
target_sources(tessaro_config_ui PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/../RegistersPage.h ${CMAKE_CURRENT_LIST_DIR}/../RegistersPage.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../FrequencyPanel.h ${CMAKE_CURRENT_LIST_DIR}/../FrequencyPanel.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../TFormSelRegion.h ${CMAKE_CURRENT_LIST_DIR}/../TFormSelRegion.cpp
)
