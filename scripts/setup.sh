#!/usr/bin/env bash
# Installs the Debian packages that building and testing Kelvane need.
# Idempotent: does nothing when every package is already installed.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build ccache pkg-config git python3 lld
  qt6-base-dev qt6-base-dev-tools qt6-tools-dev qt6-tools-dev-tools qt6-l10n-tools qt6-translations-l10n
  libqt6opengl6-dev libqt6openglwidgets6 libgl-dev libglx-dev
  libavformat-dev libavcodec-dev libavutil-dev libswscale-dev libswresample-dev
  ffmpeg
  portaudio19-dev libasound2-dev libasound2-plugins alsa-utils
  libsndfile1-dev libjsoncpp-dev libxlsxwriter-dev libzip-dev zlib1g-dev
  libcurl4-openssl-dev openssl curl python3-pyftpdlib python3-openssl
  zip unzip xauth xvfb
  qt6-qpa-plugins fonts-dejavu-core
  # For looking at the windows as a user sees them: a real X server, a small
  # window manager, keys and clicks, screenshots.
  xdotool imagemagick icewm x11-apps
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "Installing: ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
