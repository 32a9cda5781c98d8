# parlovo_install_helper_tool(<tool> <socket name> <purpose>)
# Installs the tool (root's, 0755) into the helpers' folder with its systemd
# socket unit and the service unit systemd starts for each connection.
function(parlovo_install_helper_tool tool socket purpose)
  set(PARLOVO_TOOL ${tool})
  set(PARLOVO_TOOL_SOCKET ${socket})
  set(PARLOVO_TOOL_PURPOSE "${purpose}")
  configure_file(${PROJECT_SOURCE_DIR}/Resources/systemd/helper.socket.in ${CMAKE_CURRENT_BINARY_DIR}/${socket}.socket @ONLY)
  configure_file(${PROJECT_SOURCE_DIR}/Resources/systemd/helper@.service.in ${CMAKE_CURRENT_BINARY_DIR}/${socket}@.service @ONLY)
  install(TARGETS ${tool} DESTINATION ${PARLOVO_HELPERS_DIR}
    PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/${socket}.socket ${CMAKE_CURRENT_BINARY_DIR}/${socket}@.service
    DESTINATION ${PARLOVO_SYSTEMD_UNIT_DIR} PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
endfunction()
