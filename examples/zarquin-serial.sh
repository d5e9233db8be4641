#!/bin/sh
# Zarquin on a real serial line, the caller at the far end of a modem. The board writes a
# DOOR.SYS with line 1 COM1: and line 2 the caller's rate, and runs:
#     zarquin-serial.sh /srv/bbs/node1/DOOR.SYS
# ZARQUIN_TTY is the serial device of the node's modem (/dev/ttyS0 unless set). The door
# programs the device at the caller's rate, raises DTR, watches carrier detect, and lowers
# DTR to hang up. ZARQUIN_DIR is the game's directory: question.dat, the screens, zqn.ctl,
# userbase.dat.
set -e
cd "${ZARQUIN_DIR:-/var/games/zqn21}"
export ZQN_COM1="serial:${ZARQUIN_TTY:-/dev/ttyS0}" ZQN_CONSOLE=none
exec zqn21 -D "$1"
