# Side-bar panels: values, Set builders, reply handlers, register fields, rules
# and the whole-reader operations.
set(_panels ${CMAKE_CURRENT_LIST_DIR}/..)
target_sources(tessaro_config PRIVATE
  ${_panels}/PanelValues.h ${_panels}/PanelValues.cpp
  ${_panels}/PanelState.h
  ${_panels}/SetCommands.h ${_panels}/SetCommands.cpp
  ${_panels}/PanelReplies.h ${_panels}/PanelReplies.cpp
  ${_panels}/PanelRegisters.h ${_panels}/PanelRegisters.cpp
  ${_panels}/PanelRules.h ${_panels}/PanelRules.cpp
  ${_panels}/PanelController.h ${_panels}/PanelController.cpp
  ${_panels}/CustomerCodeEditing.h ${_panels}/CustomerCodeEditing.cpp
)
target_link_libraries(tessaro_config PUBLIC tessaro_files)
