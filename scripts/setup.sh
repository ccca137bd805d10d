#!/usr/bin/env bash
# Installs the Debian packages the tool set needs to build and test, when any is missing.
# Safe to run again: it only calls apt-get when something is absent.
set -euo pipefail

packages=(
  cmake ninja-build g++ clang libclang-rt-14-dev   # compilers, sanitizers, libFuzzer
  libgtest-dev libgmock-dev                        # unit tests
  python3                                          # the end-to-end case runner
  qemu-user                                        # independent SH emulator for cross-checks
  socat                                            # pty pairs and TCP relays for the serial tests
  tcl8.6-dev tk8.6-dev itcl3-dev tix-dev          # the graphical front-end bridge
  xvfb xauth x11-apps                              # its tests: a virtual display, xwd
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "setup: installing ${missing[*]}"
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo=sudo
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -qq
  $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
