#!/bin/sh
# Zarquin as a door of Talisman run on the caller's standard streams, with a DOOR32.SYS in
# the node's directory, the menu command giving that directory:
#     zarquin-talisman.sh /srv/talisman/temp/node1
# The caller's character set is found per call.
set -e
cd "${ZARQUIN_DIR:-/var/games/zqn21}"
export ZQN_CONSOLE=none
exec zqn21 -D "${1%/}/door32.sys"
