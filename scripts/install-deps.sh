#!/usr/bin/env bash
# Installs every Debian package Halvenor needs to build, test and run; skips what is already there.
set -euo pipefail

PACKAGES=(
  cmake g++ ninja-build pkg-config
  qt6-base-dev qt6-translations-l10n
  libsqlite3-dev sqlite3 libsodium-dev libxlsxwriter-dev libzip-dev libbenchmark-dev
  fonts-noto-cjk fonts-arphic-ukai fonts-arphic-uming fonts-symbola
  xvfb xauth openbox x11-utils imagemagick xdotool
  python3-openpyxl
  qt6-charts-dev libqt6opengl6-dev poppler-utils libfreexl-dev libicu-dev icu-devtools unicode-data bzip2
  postgresql-15 libpq-dev
  desktop-file-utils appstream lintian dpkg-dev file
)

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -eq 0 ]; then SUDO=(); else SUDO=(sudo); fi
export DEBIAN_FRONTEND=noninteractive
"${SUDO[@]}" apt-get update -qq
"${SUDO[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
