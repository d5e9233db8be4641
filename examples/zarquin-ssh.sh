#!/bin/sh
# Zarquin as an SSH node: sshd runs it for every login of the account that plays, with
#     Match User zarquin
#         ForceCommand /usr/share/zqn21/examples/zarquin-ssh.sh
# in sshd_config. The SSH session's terminal is the caller's line; the script writes a
# DOOR32.SYS for it in a private directory. The caller plays under the account's name (one
# account a player, "Match Group"), or under ZARQUIN_NAME where sshd_config sets it (SetEnv:
# every caller of a shared account is one guest). SSH clients run in ordinary terminals: the
# character set is found per call, UTF-8 as a rule.
set -e
cd "${ZARQUIN_DIR:-/var/games/zqn21}"
node=$(mktemp -d "${TMPDIR:-/tmp}/zarquin.XXXXXX")
trap 'rm -rf "$node"' EXIT
trap 'exit 143' HUP TERM
name=${ZARQUIN_NAME:-$(id -un)}
printf '%s\r\n' 2 0 38400 "Zarquin SSH node" 1 "$name" "$name" 10 \
    "${ZARQUIN_MINUTES:-60}" 1 1 >"$node/door32.sys"
status=0
ZQN_CONSOLE=none zqn21 -D "$node/door32.sys" || status=$?
exit $status
