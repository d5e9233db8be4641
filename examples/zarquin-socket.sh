#!/bin/sh
# Zarquin on a board that keeps the caller's socket open for the door and passes its
# descriptor number. The board writes a DOOR.SYS (line 1 COM1:) for the node and runs:
#     zarquin-socket.sh /srv/bbs/node1/DOOR.SYS 5
# The socket carries the caller's telnet as the caller's client sent it, so the door does the
# telnet part (",telnet"). For a board that has done it already, leave ",telnet" out.
# ZARQUIN_DIR is the game's directory: question.dat, the screens, zqn.ctl, userbase.dat.
set -e
cd "${ZARQUIN_DIR:-/var/games/zqn21}"
export ZQN_COM1="fd:$2,telnet" ZQN_CONSOLE=none
exec zqn21 -D "$1"
