#!/bin/sh
# Zarquin as a telnet node of its own, started for each connection by inetd (nowait) or by a
# systemd socket unit with Accept=yes: the connection is standard input and output. There is
# no board and no logon: every caller plays as the one guest ZARQUIN_GUEST, with
# ZARQUIN_MINUTES minutes. While one caller plays, the next sees the game in use.
# ZARQUIN_DIR is the game's directory: question.dat, the screens, zqn.ctl, userbase.dat.
set -e
umask 002  # the game's files stay writable by its group (inetd gives no umask of its own)
cd "${ZARQUIN_DIR:-/var/games/zqn21}"
node=$(mktemp -d "${TMPDIR:-/tmp}/zarquin.XXXXXX")
trap 'rm -rf "$node"' EXIT
trap 'exit 143' HUP TERM
guest=${ZARQUIN_GUEST:-Telnet Guest}
# DOOR32.SYS: telnet, the caller's socket is descriptor 0, rate, board, record, real name,
# alias, security level, minutes left, ANSI, node.
printf '%s\r\n' 2 0 38400 "Zarquin telnet node" 1 "$guest" "$guest" 10 \
    "${ZARQUIN_MINUTES:-60}" 1 1 >"$node/door32.sys"
status=0
ZQN_CONSOLE=none zqn21 -D "$node/door32.sys" || status=$?
exit $status
