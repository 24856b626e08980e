#!/usr/bin/env bash
# The window's longest stalls per user action (bench/gui/bench_gui_freeze) on a virtual X
# display with openbox, pinned to four cores and to one.
#   bench/gui_freeze.sh [STUDY...]   (csv xlsx profile bootstrap time; all when none)
# (FREEZE_CPUS="0-3" for one pinning only)
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BIN="${TOVARIN_BUILD_DIR:-$ROOT/build}/bin/bench_gui_freeze"
for cpus in ${FREEZE_CPUS:-0-3 0}; do
  echo "# cpus $cpus"
  xvfb-run -a -s "-screen 0 1920x1200x24" bash -c '
    openbox --sm-disable >/dev/null 2>&1 &
    wm=$!
    sleep 1
    QT_QPA_PLATFORM=xcb taskset -c "$0" "$1" "${@:2}"
    status=$?
    kill "$wm"
    exit $status' "$cpus" "$BIN" "$@"
done
