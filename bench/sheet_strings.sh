#!/usr/bin/env bash
# A table of 1,048,575 rows with a text column (treatment labels) read and analysed by
# tovarin-cli as CSV and as two workbooks: labels in the shared string table and labels
# written into each cell as inline strings (target: each workbook < 3x the CSV's time).
# Each is run RUNS times (default 5) in turn; the medians of wall and CPU seconds are shown.
# Usage: bench/sheet_strings.sh [RUNS]   (build folder: $TOVARIN_BUILD_DIR, default build/)
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="${TOVARIN_BUILD_DIR:-$ROOT/build}"
RUNS="${1:-5}"
cmake --build "$BUILD" --target bench_sheet_strings tovarin-cli >/dev/null
BIN="$BUILD/bin"
WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT

"$BIN/bench_sheet_strings" "$WORK" 1048575
kinds=(table.csv shared.xlsx inline.xlsx)
for ((i = 0; i < RUNS; ++i)); do
  for k in "${kinds[@]}"; do
    /usr/bin/time -f "%e %U %S" -a -o "$WORK/$k.time" "$BIN/tovarin-cli" analyze "$WORK/$k" \
      >/dev/null
  done
done
# median COLUMN FILE: the median of wall seconds (1) or of user + system seconds (2).
median() {
  awk -v c="$1" '{ print c == 1 ? $1 : $2 + $3 }' "$2" | sort -g |
    awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}
csv_wall=$(median 1 "$WORK/table.csv.time")
csv_cpu=$(median 2 "$WORK/table.csv.time")
for k in "${kinds[@]}"; do
  wall=$(median 1 "$WORK/$k.time")
  cpu=$(median 2 "$WORK/$k.time")
  awk -v k="$k" -v w="$wall" -v c="$cpu" -v cw="$csv_wall" -v cc="$csv_cpu" -v s="$(du -h "$WORK/$k" | cut -f1)" \
    'BEGIN { printf "%-12s %5s  wall %5.2f s (%.2fx the CSV)  cpu %5.2f s (%.2fx)\n", k, s, w, w / cw, c, c / cc }'
done
