# tarnfox_forbid_includes(TARGET LAYER PATTERN SOURCES...)
#
# Makes TARGET fail to build when one of SOURCES includes a header whose #include line matches
# PATTERN. The check runs again whenever one of the sources changes.
function(tarnfox_forbid_includes target layer pattern)
  set(list_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_layer_sources.txt")
  list(JOIN ARGN "\n" joined)
  file(WRITE "${list_file}" "${joined}")
  set(stamp "${CMAKE_CURRENT_BINARY_DIR}/${target}_layer.stamp")
  add_custom_command(
    OUTPUT "${stamp}"
    COMMAND ${CMAKE_COMMAND} -DFILES=${list_file} -DPATTERN=${pattern} -DLAYER=${layer}
            -DSTAMP=${stamp} -P ${PROJECT_SOURCE_DIR}/cmake/ForbidIncludes.cmake
    DEPENDS ${ARGN} "${list_file}" ${PROJECT_SOURCE_DIR}/cmake/ForbidIncludes.cmake
    COMMENT "Checking the includes of ${layer}"
    VERBATIM)
  add_custom_target(${target}_layer_check DEPENDS "${stamp}")
  add_dependencies(${target} ${target}_layer_check)
endfunction()
