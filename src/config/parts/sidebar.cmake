# The side bar's program-wide state: panel values, kept blocks, customer codes
# and the panel controller in one object the window owns.
target_sources(tessaro_config PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/../PanelSession.h ${CMAKE_CURRENT_LIST_DIR}/../PanelSession.cpp
)
