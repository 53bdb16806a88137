# Frequency regions, channel lists and the region set-up.
target_sources(tessaro_config PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/../Regions.h ${CMAKE_CURRENT_LIST_DIR}/../Regions.cpp
)
target_link_libraries(tessaro_config PUBLIC tessaro_link)
