#!/usr/bin/env bash
# Checks what a screen reader finds in Penloft's main window: starts the program on a virtual
# screen (xvfb-run -a) with a private D-Bus session and the accessibility bus on, reads its main
# window through AT-SPI (as Orca does) and fails on any control without a name.
#   scripts/check-atspi.sh [path/to/penloft] [--known-gap DESCRIPTION ...]
# Needs xvfb, dbus, at-spi2-core and gir1.2-atspi-2.0 with python3-gi (scripts/install-deps.sh).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
program=$here/../build/Journal/penloft
if [ $# -gt 0 ] && [ "${1#--}" = "$1" ]; then
  program=$1
  shift
fi
program=$(realpath "$program")
# The system's Python, which has the GObject bindings, whatever other Python comes first.
python=/usr/bin/python3
[ -x "$python" ] || python=python3

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
# A home whose first run is done: the program opens its main window on a journals folder with
# one journal, shows no tips, checks for no update and has no "What's New" to show.
export HOME="$scratch/home" XDG_RUNTIME_DIR="$scratch/run"
export XDG_CONFIG_HOME="$HOME/.config" XDG_DATA_HOME="$HOME/.local/share" XDG_CACHE_HOME="$HOME/.cache"
mkdir -p "$HOME/Penloft/My First Journal" "$XDG_CONFIG_HOME/Penloft" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR" "$HOME/Penloft"
: >"$HOME/Penloft/.__penloft_folder_identifier"
cat >"$XDG_CONFIG_HOME/Penloft/defaults.plist" <<'PLIST'
<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0">
<dict>
	<key>Save Directory</key>
	<string>~/Penloft</string>
	<key>Hide Tips at Startup</key>
	<true/>
	<key>Suppress Automatic Update Checking</key>
	<true/>
	<key>TWPenloftVersionNumber</key>
	<integer>250</integer>
</dict>
</plist>
PLIST
unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM
xvfb-run -a -s "-screen 0 1280x800x24" \
  dbus-run-session -- "$python" "$here/atspi-check.py" "$program" "$@"
