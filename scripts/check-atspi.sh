#!/usr/bin/env bash
# Checks what a screen reader finds in Penloft's main window: starts the program on a virtual
# screen of its own with a private D-Bus session and the accessibility bus on, reads its main
# window through AT-SPI (as Orca does) and fails on any control without a name.
#   scripts/check-atspi.sh [path/to/penloft]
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
xvfb_pid=
cleanup() {
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
  rm -rf "$scratch"
}
trap cleanup EXIT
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
# A virtual screen on a display number of its own. Another server may hold a number through
# a socket this process cannot see in /tmp (one started in a mount namespace of its own), and a
# client would reach that one: so a number counts as ours only once a client reaches our server.
start_screen() {
  local display=$1
  : >"$scratch/display"
  Xvfb ":$display" -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$scratch/display" 2>"$scratch/xvfb.log" &
  xvfb_pid=$!
  for _ in $(seq 100); do
    [ -s "$scratch/display" ] && break
    kill -0 "$xvfb_pid" 2>/dev/null || break
    sleep 0.1
  done
  if [ -s "$scratch/display" ] && DISPLAY=":$display" xdpyinfo >/dev/null 2>&1; then
    export DISPLAY=":$display"
    return 0
  fi
  kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
  xvfb_pid=
  return 1
}
first=$((100 + $$ % 800))
for display in $(seq "$first" $((first + 20))); do
  [ -e "/tmp/.X$display-lock" ] || [ -e "/tmp/.X11-unix/X$display" ] && continue
  start_screen "$display" && break
done
[ -n "$xvfb_pid" ] || { echo "check-atspi: no virtual screen could start" >&2; exit 2; }
dbus-run-session -- "$python" "$here/atspi-check.py" "$program" "$@"
