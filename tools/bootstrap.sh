#!/usr/bin/env bash
# Checks that every Debian package the build and the tests need is installed.
# As root it installs what is missing; otherwise it prints the apt-get line to run.
set -euo pipefail

packages=(cmake ninja-build g++ make pkg-config googletest libgtest-dev libbenchmark-dev
          clang libclang-rt-14-dev urjtag mame-tools tmux libncurses-dev unzip zip)

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
        missing+=("$p")
    fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -ne 0 ]; then
    echo "Missing packages. Run:" >&2
    echo "  sudo apt-get update && sudo apt-get install -y ${missing[*]}" >&2
    exit 1
fi
echo "bootstrap: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq "${missing[@]}"
