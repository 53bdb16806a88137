# Register table, register reads and writes, the registers command.
target_sources(tessaro_config PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/../RegisterTable.h ${CMAKE_CURRENT_LIST_DIR}/../RegisterTable.cpp
)
