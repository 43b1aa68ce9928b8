#!/usr/bin/env bash
# Runs a command (normally ctest) in a private test environment: scratch HOME and XDG folders,
# a private D-Bus session and an unlocked gnome-keyring for the keychain tests.
set -euo pipefail
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
export HOME="$scratch/home" XDG_RUNTIME_DIR="$scratch/run"
export XDG_CONFIG_HOME="$HOME/.config" XDG_DATA_HOME="$HOME/.local/share" XDG_CACHE_HOME="$HOME/.cache"
mkdir -p "$HOME" "$XDG_RUNTIME_DIR" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME"
chmod 700 "$XDG_RUNTIME_DIR"
export QT_QPA_PLATFORM=offscreen
unset DISPLAY WAYLAND_DISPLAY

# The keyring password only unlocks this throw-away keyring.
export PENLOFT_TEST_KEYRING_PASSWORD="${PENLOFT_TEST_KEYRING_PASSWORD:-penloft-test-keyring}"
exec dbus-run-session -- bash -c '
  printf %s "$PENLOFT_TEST_KEYRING_PASSWORD" | gnome-keyring-daemon --unlock --components=secrets >/dev/null 2>&1 || true
  unset PENLOFT_TEST_KEYRING_PASSWORD
  "$@"
' test-env "$@"
