# The read range, antenna and transceiver panels of the side bar.
target_sources(tessaro_config_ui PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/../RadioPanels.h ${CMAKE_CURRENT_LIST_DIR}/../RadioPanels.cpp
)
