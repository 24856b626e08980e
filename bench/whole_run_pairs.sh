#!/usr/bin/env bash
# Whole `tovarin-cli analyze` runs of two builds in turn (A B A B ...), pinned to four cores and
# to one, on the workloads of the README's CSV and worker-thread tables: the medians of wall
# seconds and peak memory of each, and the median of the pair ratios A/B. The tables are
# written first (R's write.csv for the 100,000-treatment one: apt-get install r-base-core).
#
#   bench/whole_run_pairs.sh CLI_A CLI_B [RUNS]   (RUNS of each, default 9)
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="${TOVARIN_BUILD_DIR:-$ROOT/build}"
A=$(realpath "$1") B=$(realpath "$2") RUNS=${3:-9}
WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT

"$BUILD/bin/bench_read_table" make "$WORK/rows3m.csv" 3000000 >/dev/null
python3 "$ROOT/bench/many_treatments.py" "$WORK/one6.csv" 1 3000000
python3 "$ROOT/bench/many_treatments.py" "$WORK/t100k5.csv" 100000 5
python3 "$ROOT/bench/many_treatments.py" "$WORK/t10k5.csv" 10000 5
Rscript -e 'set.seed(1); k <- 100000
d <- data.frame(treatment = rep(sprintf("T%06d", 1:k), each = 10), dose = rep(2^(0:9) / 4, k), n = 20L)
p <- plogis((log2(d$dose) - 4) * 0.9 + rep(rnorm(k, 0, 0.3), each = 10))
d$dead <- rbinom(nrow(d), 20, p)
write.csv(d, commandArgs(TRUE)[1], row.names = FALSE)' "$WORK/r100k10.csv"

# pair CPUS ARGS...: RUNS runs of A and of B in turn, then their medians and the pairs' ratio.
pair() {
  local cpus=$1
  shift
  : >"$WORK/a" && : >"$WORK/b"
  for ((i = 0; i < RUNS; ++i)); do
    (cd "$WORK" && /usr/bin/time -f "%e %M" -a -o "$WORK/a" taskset -c "$cpus" "$A" analyze "$@" >/dev/null)
    (cd "$WORK" && /usr/bin/time -f "%e %M" -a -o "$WORK/b" taskset -c "$cpus" "$B" analyze "$@" >/dev/null)
  done
  paste -d' ' "$WORK/a" "$WORK/b" | awk -v what="$* on cpus $cpus" '
    function median(v, n,   i, j, t) {
      for (i = 1; i <= n; ++i) for (j = i + 1; j <= n; ++j) if (v[j] < v[i]) { t = v[i]; v[i] = v[j]; v[j] = t }
      return n % 2 ? v[(n + 1) / 2] : (v[n / 2] + v[n / 2 + 1]) / 2
    }
    { a[NR] = $1; am[NR] = $2; b[NR] = $3; bm[NR] = $4; r[NR] = $1 / $3 }
    END { printf "%-34s A %.3f s %4.0f MiB   B %.3f s %4.0f MiB   A/B %.2fx\n", what,
          median(a, NR), median(am, NR) / 1024, median(b, NR), median(bm, NR) / 1024, median(r, NR) }'
}

for cpus in 0-3 0; do
  pair "$cpus" rows3m.csv
  pair "$cpus" r100k10.csv
  pair "$cpus" one6.csv
  pair "$cpus" t100k5.csv
  pair "$cpus" t10k5.csv --compare
done
