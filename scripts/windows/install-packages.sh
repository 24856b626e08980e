#!/usr/bin/env bash
# Installs the Debian packages the Windows build and its tests need.
set -euo pipefail
source "$(dirname "$0")/common.sh"

PACKAGES=(
  g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 libz-mingw-w64-dev
  wine wine64 nsis xvfb xauth xdotool x11-utils imagemagick zip unzip dpkg-dev patch poppler-utils
  qt6-base-dev qt6-base-dev-tools qt6-image-formats-plugins
  fonts-dejavu-core fonts-droid-fallback qpdf
)

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
((${#missing[@]})) || exit 0
if [[ $(id -u) -ne 0 ]]; then
  echo "Missing packages: ${missing[*]} (run as root to install them)" >&2
  exit 1
fi
log "installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
for attempt in 1 2 3 4 5 6 7 8 9 10; do
  if apt-get update -qq && apt-get install -y -qq --no-install-recommends "${missing[@]}"; then exit 0; fi
  log "apt-get failed (attempt $attempt; another install may hold the lock), retrying"
  sleep 15
done
exit 1
