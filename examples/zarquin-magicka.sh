#!/bin/sh
# Zarquin as a door of Magicka, which runs a door's script with the node number and the
# caller's socket, and writes a DOOR.SYS into the node's directory, here under ZARQUIN_NODES:
#     zarquin-magicka.sh NODE SOCKET
# Magicka has done the telnet part (its callers may come by SSH), so the socket is raw.
# The caller's character set is found per call.
set -e
nodes="${ZARQUIN_NODES:-/srv/magicka/node}"
cd "${ZARQUIN_DIR:-/var/games/zqn21}"
export ZQN_COM1="fd:$2" ZQN_CONSOLE=none
exec zqn21 -D "$nodes$1/door.sys"
