#!/usr/bin/env bash
# Peak memory of whole tovarin-cli runs (/usr/bin/time -v) on tables of many treatments and of
# many rows: 10^6 treatments of 2 rows, plain and --json (target: peak < 1.5 GB), and 10^7 rows
# of 10 treatments, whose peak over its rows is what a row costs read and analysed.
# Tables come from bench/many_treatments.py, in a temporary folder.
# Usage: bench/many_treatments.sh   (build folder: $TOVARIN_BUILD_DIR, default build/)
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="${TOVARIN_BUILD_DIR:-$ROOT/build}"
cmake --build "$BUILD" --target tovarin-cli >/dev/null
CLI="$BUILD/bin/tovarin-cli"
WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT

python3 "$ROOT/bench/many_treatments.py" "$WORK/million_treatments.csv" 1000000 2
python3 "$ROOT/bench/many_treatments.py" "$WORK/ten_million_rows.csv" 10 1000000

# run LABEL ROWS COMMAND...: peak resident memory, bytes of it per CSV row, and wall time.
run() {
  local label=$1 rows=$2
  shift 2
  /usr/bin/time -v "$@" >/dev/null 2>"$WORK/time"
  local kb wall
  kb=$(sed -n 's/.*Maximum resident set size (kbytes): //p' "$WORK/time")
  wall=$(sed -n 's/.*Elapsed (wall clock) time (h:mm:ss or m:ss): //p' "$WORK/time")
  awk -v l="$label" -v k="$kb" -v r="$rows" -v w="$wall" 'BEGIN {
    printf "%-44s peak=%7.0f MiB = %5.2f GB  %4.0f bytes/row  wall=%s\n",
      l, k / 1024, k * 1024 / 1e9, k * 1024 / r, w }'
  echo "$kb" >"$WORK/last"
}

echo "== 1,000,000 treatments x 2 rows, CSV $(du -h "$WORK/million_treatments.csv" | cut -f1)"
run "tovarin-cli analyze (target < 1.5 GB)" 2000000 "$CLI" analyze "$WORK/million_treatments.csv"
awk -v k="$(cat "$WORK/last")" 'BEGIN { print (k * 1024 < 1.5e9 ? "within" : "OVER"), "1.5 GB" }'
run "tovarin-cli analyze --json" 2000000 "$CLI" analyze "$WORK/million_treatments.csv" --json

echo
echo "== 10,000,000 rows of 10 treatments, CSV $(du -h "$WORK/ten_million_rows.csv" | cut -f1)"
run "tovarin-cli analyze" 10000000 "$CLI" analyze "$WORK/ten_million_rows.csv"
