#!/bin/sh
# Zarquin on a board that writes a DOOR32.SYS whose comm handle is the caller's socket (or
# terminal), inherited by the door, and runs:
#     zarquin-door32.sh /srv/bbs/node1/door32.sys
# The handle becomes the line of COM1. On a socket the door does the telnet part; a board
# that hands over a socket whose telnet it has handled itself wants ZQN_DOOR32_TELNET=0.
# A handle of -1 means the caller is on standard input and output.
# ZARQUIN_DIR is the game's directory: question.dat, the screens, zqn.ctl, userbase.dat.
set -e
cd "${ZARQUIN_DIR:-/var/games/zqn21}"
export ZQN_CONSOLE=none
exec zqn21 -D "$1"
