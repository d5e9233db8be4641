#!/usr/bin/env bash
# Installs what the build needs from Debian's packages (only what is missing), then
# configures and builds. Usage: scripts/setup.sh [plain|sanitize|all]
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(g++ cmake ninja-build pkg-config binutils libncurses-dev libzip-dev libtelnet-dev
          libgtest-dev libsodium-dev binkd python3 python3-pyte python3-pexpect
          dpkg-dev systemd logrotate  # the package's test: cpack, systemd-socket-activate, its rotation
          strace)                     # the benchmark of the start-up's system calls
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  SUDO=""; [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  $SUDO apt-get update
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y "${missing[@]}"
fi

build() {  # build DIR [cmake options...]
  local dir=$1; shift
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZQN_WERROR=ON "$@" >/dev/null
  cmake --build "$dir"
}

case "${1:-plain}" in
  plain) build build ;;
  sanitize) build build-asan -DZQN_SANITIZE=ON ;;
  all) build build; build build-asan -DZQN_SANITIZE=ON ;;
  *) echo "usage: $0 [plain|sanitize|all]" >&2; exit 2 ;;
esac
