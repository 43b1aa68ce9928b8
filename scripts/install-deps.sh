#!/usr/bin/env bash
# Installs the Debian packages Penloft needs to build, run and test.
# Idempotent: apt-get runs only when a package is missing.
set -euo pipefail

packages=(
  cmake ninja-build g++ pkg-config make ccache clang-format
  qt6-base-dev libqt6opengl6-dev qt6-tools-dev qt6-multimedia-dev qt6-image-formats-plugins
  gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-plugins-ugly gstreamer1.0-libav ffmpeg
  libtag1-dev
  libplist++-dev libplist-dev libssl-dev libpcre2-dev libsecret-1-dev libhunspell-dev hunspell-en-us
  libavahi-client-dev libavahi-compat-libdnssd-dev
  dbus gnome-keyring libsecret-tools avahi-daemon avahi-utils rsync
  xvfb xauth x11-utils iproute2 fonts-dejavu-core shared-mime-info xdg-utils poppler-utils
  python3
  at-spi2-core gir1.2-atspi-2.0 python3-gi  # the accessibility bus, read as a screen reader reads it
  libreoffice-writer-nogui  # soffice: Word 97 import, and the tests that open our ".doc" files
  bubblewrap                # bwrap: the sandbox LibreOffice converts Word 97 files in
)
if [ "${1:-}" = "--fuzz" ]; then
  packages+=(clang libclang-rt-14-dev)
fi
# The benchmarks' peers (the openssl tool against the encryption jobs, ripgrep against the
# search, Almanah against the launch, with sqlite3 to write its diary and the X DAMAGE headers to
# see a first frame); never needed by the tests.
if [ "${1:-}" = "--bench" ]; then
  packages+=(openssl ripgrep almanah sqlite3 libxcb-damage0-dev)
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
echo "Installing: ${missing[*]}"
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
