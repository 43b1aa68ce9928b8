#!/usr/bin/env bash
# Runs a command (normally ctest) in a private test environment: scratch HOME and XDG folders,
# a private D-Bus session and an unlocked gnome-keyring (for a program run by itself: ctest runs
# each test through scripts/test-program.sh, which gives it a session and keyring of its own),
# and, where the machine allows it (root, unshare, avahi-daemon), a private mDNS responder for
# the service discovery tests: its own "system" bus, and a daemon that sees only the loopback of a
# network namespace of its own, so that nothing leaves the machine and parallel runs do not meet.
set -euo pipefail
scratch=$(mktemp -d)
avahi_pid= system_bus_pid=
cleanup() {
  [ -n "$avahi_pid" ] && kill "$avahi_pid" 2>/dev/null && wait "$avahi_pid" 2>/dev/null
  [ -n "$system_bus_pid" ] && kill "$system_bus_pid" 2>/dev/null
  rm -rf "$scratch"
}
trap cleanup EXIT
export HOME="$scratch/home" XDG_RUNTIME_DIR="$scratch/run"
export XDG_CONFIG_HOME="$HOME/.config" XDG_DATA_HOME="$HOME/.local/share" XDG_CACHE_HOME="$HOME/.cache"
mkdir -p "$HOME" "$XDG_RUNTIME_DIR" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME"
chmod 700 "$XDG_RUNTIME_DIR"
export QT_QPA_PLATFORM=offscreen
unset DISPLAY WAYLAND_DISPLAY

start_mdns() {
  command -v avahi-daemon >/dev/null && command -v unshare >/dev/null && command -v ip >/dev/null || return 1
  dbus-daemon --config-file=/usr/share/dbus-1/session.conf --address="unix:path=$scratch/system-bus" \
    --fork --print-pid=3 3>"$scratch/system-bus.pid" 2>/dev/null || return 1
  system_bus_pid=$(cat "$scratch/system-bus.pid")
  export DBUS_SYSTEM_BUS_ADDRESS="unix:path=$scratch/system-bus"
  # The daemon's pid file is fixed, so it gets a /run/avahi-daemon of its own too.
  unshare -mn --propagation private sh -c 'ip link set lo up && ip link set lo multicast on &&
    mkdir -p /run/avahi-daemon && mount -t tmpfs tmpfs /run/avahi-daemon &&
    exec avahi-daemon --file="$1" --no-drop-root --no-chroot --no-rlimits' \
    mdns "$(dirname "$0")/avahi-test.conf" >"$scratch/avahi.log" 2>&1 &
  avahi_pid=$!
  for _ in $(seq 50); do
    grep -q 'Server startup complete' "$scratch/avahi.log" && return 0
    kill -0 "$avahi_pid" 2>/dev/null || break
    sleep 0.1
  done
  return 1
}
if start_mdns; then
  export PENLOFT_TEST_MDNS=1
else
  unset PENLOFT_TEST_MDNS
fi

# The keyring password only unlocks this throw-away keyring.
export PENLOFT_TEST_KEYRING_PASSWORD="${PENLOFT_TEST_KEYRING_PASSWORD:-penloft-test-keyring}"
dbus-run-session -- bash -c '
  printf %s "$PENLOFT_TEST_KEYRING_PASSWORD" | gnome-keyring-daemon --unlock --components=secrets >/dev/null 2>&1 || true
  unset PENLOFT_TEST_KEYRING_PASSWORD
  "$@"
' test-env "$@"
