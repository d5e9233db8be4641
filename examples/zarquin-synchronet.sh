#!/bin/sh
# Zarquin as a native door of Synchronet: an online program with "Native Executable" on,
# I/O on the standard streams, a DOOR32.SYS drop file in the node's directory, and the
# command line
#     zarquin-synchronet.sh %n
# (%n: the node's directory). The caller's character set is found per call.
set -e
cd "${ZARQUIN_DIR:-/var/games/zqn21}"
export ZQN_CONSOLE=none
exec zqn21 -D "${1%/}/door32.sys"
