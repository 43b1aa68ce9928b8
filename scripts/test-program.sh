#!/usr/bin/env bash
# Runs one test program (ctest's command for every test) on a D-Bus session of its own, with an
# unlocked gnome-keyring of its own in a runtime and data folder of its own: the bus names a test
# takes and the passwords it stores never meet those of another program running at the same time.
# Without dbus-run-session the program runs as it is.
set -eu
command -v dbus-run-session >/dev/null || exec "$@"
own=$(mktemp -d)
trap 'rm -rf "$own"' EXIT
export XDG_RUNTIME_DIR="$own/run" XDG_DATA_HOME="$own/data"
mkdir -p "$XDG_RUNTIME_DIR" "$XDG_DATA_HOME"
chmod 700 "$XDG_RUNTIME_DIR"
# The password only unlocks this throw-away keyring. The daemon ends with its session bus.
dbus-run-session -- bash -c '
  if command -v gnome-keyring-daemon >/dev/null; then
    printf %s penloft-test-keyring | gnome-keyring-daemon --unlock --components=secrets >/dev/null 2>&1 || true
  fi
  exec "$@"
' test-program "$@"
