# Run at install time (cmake --install, and cpack for the Debian package): the files that
# name where the installation put things are written with the prefix of this installation,
# so that a unit installed under /usr/local points at the script that /usr/local holds.
# ZQN_SOURCE_DIR, ZQN_BINARY_DIR, ZQN_DATADIR and ZQN_GAME_DIR are set before this runs.
set(prefix "${CMAKE_INSTALL_PREFIX}")
set(ZQN_EXAMPLES_DIR "${prefix}/${ZQN_DATADIR}/zqn21/examples")
set(staging "${ZQN_BINARY_DIR}/configured-install")
file(MAKE_DIRECTORY "${staging}")

configure_file("${ZQN_SOURCE_DIR}/examples/zarquin-telnet@.service.in" "${staging}/zarquin-telnet@.service" @ONLY)
file(INSTALL "${staging}/zarquin-telnet@.service" DESTINATION "${ZQN_EXAMPLES_DIR}"
     PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)

# The log's rotation: among the examples always; where logrotate reads it only for the
# system's own prefix (the package), whose configuration lives in /etc.
configure_file("${ZQN_SOURCE_DIR}/packaging/logrotate.in" "${staging}/zqn21" @ONLY)
file(INSTALL "${staging}/zqn21" DESTINATION "${ZQN_EXAMPLES_DIR}/logrotate"
     PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
if(prefix STREQUAL "/usr")
  file(INSTALL "${staging}/zqn21" DESTINATION "/etc/logrotate.d"
       PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
endif()
