#!/bin/sh
# Zarquin as a chain of WWIV on Linux, with its CHAIN.TXT. The chain's command line gives
# the drop file's path, and, when the board listens on a socket for the door, that port:
#     zarquin-wwiv.sh /srv/wwiv/temp1/chain.txt [PORT]
# With a port the door connects to it; without, the caller is on the standard streams.
# The caller's character set is found per call.
set -e
cd "${ZARQUIN_DIR:-/var/games/zqn21}"
line=stdio
[ -z "$2" ] || line="connect:127.0.0.1:$2"
export ZQN_COM1="$line" ZQN_CONSOLE=none
exec zqn21 -D "$1"
