# Register table, register reads and writes, the registers command.
target_sources(tessaro_config PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/../RegisterTable.h ${CMAKE_CURRENT_LIST_DIR}/../RegisterTable.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../RegisterIO.h ${CMAKE_CURRENT_LIST_DIR}/../RegisterIO.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../RegistersCommand.h ${CMAKE_CURRENT_LIST_DIR}/../RegistersCommand.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../RegisterSession.h ${CMAKE_CURRENT_LIST_DIR}/../RegisterSession.cpp
)
# Register reads and writes go over the link.
target_link_libraries(tessaro_config PUBLIC tessaro_link)
