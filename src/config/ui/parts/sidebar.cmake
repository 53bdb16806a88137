# The configuration side bar: collapsible panels, the panels for tag reading,
# decoding, relay, LEDs and tag output, and the customer-code editor.
target_sources(tessaro_config_ui PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/../CollapsiblePanel.h ${CMAKE_CURRENT_LIST_DIR}/../CollapsiblePanel.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../PanelWidgets.h ${CMAKE_CURRENT_LIST_DIR}/../PanelWidgets.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../LedColorCombo.h ${CMAKE_CURRENT_LIST_DIR}/../LedColorCombo.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../SidebarPanels.h ${CMAKE_CURRENT_LIST_DIR}/../SidebarPanels.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../TFormEditCustCodes.h ${CMAKE_CURRENT_LIST_DIR}/../TFormEditCustCodes.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../PanelSetup.h ${CMAKE_CURRENT_LIST_DIR}/../PanelSetup.cpp
)
