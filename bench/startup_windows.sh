#!/usr/bin/env bash
# Start-up of the Windows build under Wine (and of the Linux build, for comparison) on a
# private Xvfb display: for RUNS starts in turn, the seconds from the process start to the
# splash and to the main window being shown. The splash shows at once and the main window
# 2600 ms after the window's construction (fixed delays); the rest is the process's own start.
# Usage: bench/startup_windows.sh [RUNS]   (after scripts/package-windows; the Linux build in
# $TOVARIN_BUILD_DIR, default build/)
set -euo pipefail
source "$(dirname "$0")/../scripts/windows/common.sh"
cd "$TOVARIN_ROOT"
RUNS=${1:-5}
VERSION=$(sed -nE 's/^project\(Tovarin VERSION ([0-9.]+).*/\1/p' CMakeLists.txt)
STAGE=$WIN_BUILD/Tovarin-$VERSION-windows-x64
LINUX_BIN=${TOVARIN_BUILD_DIR:-$TOVARIN_ROOT/build}/bin
wine_env
for n in $(seq 130 160); do [[ -e /tmp/.X11-unix/X$n || -e /tmp/.X$n-lock ]] || break; done
Xvfb ":$n" -screen 0 1920x1080x24 -nolisten tcp >/dev/null 2>&1 &
XVFB_PID=$!
export DISPLAY=":$n"
trap 'wineserver -k 2>/dev/null || true; kill "$XVFB_PID" 2>/dev/null || true' EXIT
sleep 2
wineserver -p 2>/dev/null || true  # a running server, as on a desktop where Wine is up

# Seconds since $1 (date +%s.%N) when a visible window matching xdotool's search $2 $3 exists.
when_window() {
  local i
  for ((i = 0; i < 1200; i++)); do
    xdotool search --onlyvisible "$2" "$3" >/dev/null 2>&1 && break
    sleep 0.05
  done
  echo "$(date +%s.%N) - $1" | bc
}
one_run() { # label, command...
  local label=$1 first main start
  shift
  start=$(date +%s.%N)
  "$@" </dev/null >/dev/null 2>&1 &
  local pid=$!
  first=$(when_window "$start" --class tovarin)  # the splash, shown at construction
  main=$(when_window "$start" --name "^Tovarin $VERSION\$")
  printf '%s: splash after %.2f s, main window after %.2f s\n' "$label" "$first" "$main"
  kill "$pid" 2>/dev/null || true
  if [[ $label == wine* ]]; then wineserver -k 2>/dev/null || true; wineserver -p 2>/dev/null || true; fi
  sleep 1
}
for ((r = 1; r <= RUNS; r++)); do
  one_run "wine, run $r" wine "$STAGE/Tovarin.exe"
  if [[ -x $LINUX_BIN/Tovarin ]]; then one_run "linux, run $r" "$LINUX_BIN/Tovarin"; fi
done
