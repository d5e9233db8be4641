#!/bin/sh
# Zarquin as a DOOR32.SYS door of Mystic: the menu command D3 with the data
#     zarquin-mystic.sh %P
# (%P: the node's directory of drop files). The drop file names the caller's socket, on
# which the door does the telnet part. The caller's character set is found per call.
set -e
cd "${ZARQUIN_DIR:-/var/games/zqn21}"
export ZQN_CONSOLE=none
exec zqn21 -D "${1%/}/door32.sys"
