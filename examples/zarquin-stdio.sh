#!/bin/sh
# Zarquin on a board that runs doors with the caller on standard input and output, on a
# pseudo-terminal of its own (the board has done the telnet part). The board writes a
# DOOR.SYS for the node and runs, in the node's shell:
#     zarquin-stdio.sh /srv/bbs/node1/DOOR.SYS
# ZARQUIN_DIR is the game's directory: question.dat, the screens, zqn.ctl, userbase.dat.
set -e
cd "${ZARQUIN_DIR:-/var/games/zqn21}"
export ZQN_COM1=stdio ZQN_CONSOLE=none
exec zqn21 -D "$1"
