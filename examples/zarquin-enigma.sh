#!/bin/sh
# Zarquin as a native door of ENiGMA½ (the abracadabra module) with "io: stdio", a DOOR.SYS
# drop file ("dropFileType: DOOR") and the arguments ["{dropFilePath}"]: the board bridges
# the caller to the door's standard streams. The caller's character set is found per call,
# through whatever the board's "encoding" of the door does to the bytes.
set -e
cd "${ZARQUIN_DIR:-/var/games/zqn21}"
export ZQN_COM1=stdio ZQN_CONSOLE=none
exec zqn21 -D "$1"
