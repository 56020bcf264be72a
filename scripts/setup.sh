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
  gnome-shell dbus-daemon
  jq bc x11-apps
  prometheus prometheus-node-exporter
  man-db groff-base systemd
  slurm-wlm munge iproute2
)
# The packages above whose services start on install and are enabled for the
# next boot (slurm-wlm brings slurmctld and slurmd).
services=(prometheus prometheus-node-exporter munge slurmctld slurmd)

missing=()
for p in "${packages[@]}"; do
  dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
fresh_services=()
for p in "${services[@]}"; do
  dpkg -s "$p" >/dev/null 2>&1 || fresh_services+=("$p.service")
done

echo "setup: installing ${missing[*]}" >&2
sudo_cmd=()
[ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -q
# prometheus, prometheus-node-exporter, munge and Slurm start their services on install.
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
# the ones installed here are disabled again (a server on port 9090 or a
# Slurm controller is not what a build machine asked for). Ones installed
# before are left as they were.
if [ ${#fresh_services[@]} -gt 0 ] && [ -d /run/systemd/system ]; then
  "${sudo_cmd[@]}" systemctl disable "${fresh_services[@]}" >/dev/null 2>&1 || true
fi
