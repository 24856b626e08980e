#!/usr/bin/env bash
# Redraws assets/icon.ico (nine sizes), assets/icon.png and assets/splash.png.
# Needs a C++ compiler, Qt 6 (Gui) and ImageMagick's convert.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT
c++ -std=c++20 -O2 -fPIC "$ROOT/scripts/make_assets.cpp" -o "$WORK/make_assets" \
  $(pkg-config --cflags --libs Qt6Gui)
QT_QPA_PLATFORM=offscreen "$WORK/make_assets" "$WORK"
mkdir -p "$ROOT/assets"
cp "$WORK/icon.png" "$WORK/splash.png" "$ROOT/assets/"
icons=()
for e in 256 128 64 48 40 32 24 20 16; do icons+=("$WORK/icon_$e.png"); done
convert "${icons[@]}" "$ROOT/assets/icon.ico"
echo "assets written to $ROOT/assets"
