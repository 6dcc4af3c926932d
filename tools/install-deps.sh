#!/usr/bin/env bash
# Installs the Debian 12 packages the app, the local backend and the tests need.
# Safe to run repeatedly: only missing packages are fetched.
set -euo pipefail

PKGS=(
  build-essential cmake ninja-build pkg-config ccache mold
  qt6-base-dev qt6-declarative-dev qt6-httpserver-dev qt6-multimedia-dev qt6-tools-dev-tools
  qml6-module-qtqml qml6-module-qtqml-workerscript qml6-module-qtquick qml6-module-qtquick-window
  qml6-module-qtquick-templates qml6-module-qtquick-controls qml6-module-qtquick-layouts
  qml6-module-qtquick-dialogs qml6-module-qtqml-models qml6-module-qtmultimedia qml6-module-qttest
  gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-libav
  qcoro-qt6-dev qtkeychain-qt6-dev libqt6sql6-sqlite qt6-translations-l10n
  xvfb xauth libgl1-mesa-dri fonts-dejavu-core fonts-noto-cjk fonts-noto-color-emoji
  qml6-module-qt5compat-graphicaleffects
  gnome-keyring libsecret-tools dbus
  imagemagick x11-apps x11-utils curl gstreamer1.0-tools
)

missing=()
for p in "${PKGS[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

if ((${#missing[@]})); then
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
