# The main window's share of UpdateUI (status bar, menus, toolbar, tabs) as data.
set(_panels2 ${CMAKE_CURRENT_LIST_DIR}/..)
target_sources(tessaro_config PRIVATE
  ${_panels2}/WindowRules.h ${_panels2}/WindowRules.cpp
)
