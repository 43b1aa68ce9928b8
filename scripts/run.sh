#!/usr/bin/env bash
# Starts Penloft; without a display it runs inside a virtual X server.
set -euo pipefail
app="$1"; shift || true
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  exec "$app" "$@"
fi
echo "No display: starting Penloft under xvfb-run."
exec xvfb-run -a -s "-screen 0 1280x800x24" "$app" "$@"
