#!/usr/bin/env bash
# Installs whatever the build, the tests and the program need and is not yet
# installed. Safe to run again; needs root (or sudo) only when something is missing.
set -euo pipefail

packages=(
  g++ cmake ninja-build pkg-config git
  qt6-base-dev libgl-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libpixman-1-dev libtbb-dev
  clang libclang-rt-14-dev
  python3
  xvfb xauth fonts-ipafont-gothic
  weston qt6-wayland openbox xdotool desktop-file-utils libglib2.0-bin
  jq bc
  prometheus prometheus-node-exporter
)

missing=()
for p in "${packages[@]}"; do
  dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "setup: installing ${missing[*]}" >&2
sudo_cmd=()
[ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -q
# prometheus and prometheus-node-exporter start their services on install.
# Without a running init system that start fails (and with it the install);
# the tests start their own loopback instances. So services are not started
# during the install: invoke-rc.d asks /usr/sbin/policy-rc.d, and 101 says no.
# The policy is ours only while apt runs, whatever ends this script.
policy=/usr/sbin/policy-rc.d
if [ ! -e "$policy" ]; then
  trap '"${sudo_cmd[@]}" rm -f "$policy"' EXIT
  printf '#!/bin/sh\nexit 101\n' | "${sudo_cmd[@]}" tee "$policy" >/dev/null
  "${sudo_cmd[@]}" chmod 755 "$policy"
fi
"${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
# Their packages also enable the services for the next boot; under systemd,
# the ones installed here are disabled again (a server on port 9090 is not
# what a build machine asked for). Ones installed before are left as they were.
units=()
for p in "${missing[@]}"; do
  case $p in prometheus | prometheus-node-exporter) units+=("$p.service") ;; esac
done
if [ ${#units[@]} -gt 0 ] && [ -d /run/systemd/system ]; then
  "${sudo_cmd[@]}" systemctl disable "${units[@]}" >/dev/null 2>&1 || true
fi
