#!/bin/sh
# Zarquin as a native door of ENiGMA½ with "io: socket": the board listens on a port of its
# own for the door and bridges the caller to it. A DOOR.SYS drop file and the arguments
#     ["{dropFilePath}", "{srvPort}"]
# The door connects to the port on this host. The caller's character set is found per call.
set -e
cd "${ZARQUIN_DIR:-/var/games/zqn21}"
export ZQN_COM1="connect:127.0.0.1:$2" ZQN_CONSOLE=none
exec zqn21 -D "$1"
