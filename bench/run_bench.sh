#!/usr/bin/env bash
# Generates the benchmark tables, times tovarin's engine and R's glm on them in the same run,
# and prints the speed ratios and the peak memory of the 1,000,000-row analysis, then the
# whole-process figures of every scale target with its ratio against R.
# Targets: per-treatment analysis >= 50x R, joint models and ratios >= 20x R, peak < 300 MB.
# Usage: bench/run_bench.sh   (build folder: $TOVARIN_BUILD_DIR, default build/)
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="${TOVARIN_BUILD_DIR:-$ROOT/build}"
if [[ ! -f "$BUILD/CMakeCache.txt" ]]; then
  cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
fi
cmake --build "$BUILD" --target bench_probit_table bench_combined_ratios tovarin-cli >/dev/null
BIN="$BUILD/bin"
WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT

field() { sed -n "s/.*$1=\([^ ]*\).*/\1/p" <<<"$2"; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (a == "NA") print "NA"; else printf "%.1f", a / b }'; }

echo "Generating tables in $WORK ..."
Rscript "$ROOT/bench/generate_tables.R" "$WORK"

echo
echo "== Per-treatment analysis: 1,000 treatments x 10 doses x 4 replicates (read + fit)"
ours="$("$BIN/bench_probit_table" "$WORK/probit_1000x10x4.csv" 5)"
r="$(Rscript "$ROOT/bench/r_glm_loop.R" "$WORK/probit_1000x10x4.csv" 3)"
echo "tovarin: $ours"
echo "R glm:   $r"
echo "speed-up: $(ratio "$(field seconds "$r")" "$(field seconds "$ours")")x (target >= 50x)"

echo
echo "== The same with the logit link, against probit in the same run"
probit="$("$BIN/bench_probit_table" "$WORK/probit_1000x10x4.csv" 5 probit)"
logit="$("$BIN/bench_probit_table" "$WORK/probit_1000x10x4.csv" 5 logit)"
echo "probit: $probit"
echo "logit:  $logit"
echo "logit / probit time: $(awk -v a="$(field seconds "$logit")" -v b="$(field seconds "$probit")" \
  'BEGIN { printf "%.2f", a / b }') (target <= 1.2)"

echo
echo "== Joint models + ratios: 50 treatments x 10 doses"
ours="$("$BIN/bench_combined_ratios" "$WORK/joint_50x10.csv" 20)"
r="$(Rscript "$ROOT/bench/r_joint_models.R" "$WORK/joint_50x10.csv" 5)"
echo "tovarin: $ours"
echo "R glm:   $r"
echo "speed-up: $(ratio "$(field seconds "$r")" "$(field seconds "$ours")")x (target >= 20x)"

echo
echo "== 1,000,000 rows of one treatment (read + fit, one run)"
ours="$("$BIN/bench_probit_table" "$WORK/one_million.csv" 1)"
echo "tovarin: $ours"
echo "peak memory: $(field peak_rss_mb "$ours") MB (target < 300 MB)"

# ---- Whole processes of tovarin-cli against R in the same run: time and peak memory --------
CLI="$BIN/tovarin-cli"
# "seconds peak_MiB" of one whole process
measure() { /usr/bin/time -f "%e %M" "$@" 2>&1 >/dev/null | tail -1 | awk '{ printf "%s %.0f", $1, $2 / 1024 }'; }
# median of three "seconds peak_MiB" runs (by seconds)
measure3() { for _ in 1 2 3; do measure "$@"; echo; done | sort -n | sed -n 2p; }
r_seconds() { /usr/bin/time -f "%e" "$@" 2>&1 >/dev/null | tail -1; }
report() {  # name, "seconds MiB", target text
  echo "$1: $(cut -d' ' -f1 <<<"$2") s, $(cut -d' ' -f2 <<<"$2") MiB (target $3)"
}

echo
echo "== Scale targets (whole processes; $(nproc) cores)"
t="$(measure3 "$CLI" analyze "$WORK/joint_1000x40.csv" --lcx "50, 90")"
report "--lcx \"50, 90\", 1,000 treatments x 40 rows, slopes unequal" "$t" "< 0.5 s, < 100 MiB"
# R's full model is a dense 40,000 x 2,000 design: several GB and a quarter of an hour on one
# core. It runs under an address-space cap (R_MEMORY_CAP_GB, default 12) and a time limit
# (R_JOINT_TIMEOUT seconds, default 3600) so it cannot take the memory of other work; when it
# is stopped, the reason is printed and R is measured at 200 and 500 treatments instead.
r_joint() {  # FILE -> "seconds=..." or "failed: reason"
  local log="$WORK/r_joint.err" out status
  out="$( (ulimit -v $((${R_MEMORY_CAP_GB:-12} * 1024 * 1024))
          exec timeout "${R_JOINT_TIMEOUT:-3600}" Rscript "$ROOT/bench/r_joint_models.R" "$1" 1) \
          2>"$log")" && status=0 || status=$?
  if [[ $status -eq 0 && -n "$(field seconds "$out")" ]]; then
    echo "$out"
  elif [[ $status -eq 124 ]]; then
    echo "failed: stopped after ${R_JOINT_TIMEOUT:-3600} s"
  else
    echo "failed: $(grep -m1 -i 'error\|cannot\|killed' "$log" || echo "exit status $status")"
  fi
}
# "R's seconds; speed-up" from r_joint's answer and our seconds, or R's failure
speed_up() {
  if [[ "$1" == failed:* ]]; then echo "$1"; return; fi
  echo "$(field seconds "$1") s; speed-up $(ratio "$(field seconds "$1")" "$2")x"
}
rj="$(r_joint "$WORK/joint_1000x40.csv")"
echo "  R's three joint glm fits: $(speed_up "$rj" "$(cut -d' ' -f1 <<<"$t")") (target >= 1000x)"
if [[ "$rj" == failed:* ]]; then
  echo "  no ratio measured at 1,000 treatments (R under a ${R_MEMORY_CAP_GB:-12} GB cap); \
at fewer treatments:"
  for k in 200 500; do
    tk="$(measure3 "$CLI" analyze "$WORK/joint_${k}x40.csv" --lcx "50, 90")"
    echo "  $k treatments: tovarin $(cut -d' ' -f1 <<<"$tk") s, R's joint fits \
$(speed_up "$(r_joint "$WORK/joint_${k}x40.csv")" "$(cut -d' ' -f1 <<<"$tk")")"
  done
fi
report "--lcx \"50, 90\", 5,000 treatments" \
  "$(measure "$CLI" analyze "$WORK/joint_5000x40.csv" --lcx "50, 90")" "< 5 s, < 400 MiB"

t="$(measure3 "$CLI" analyze "$WORK/probit_1000x10x4.csv")"
t1="$(measure3 taskset -c 0 "$CLI" analyze "$WORK/probit_1000x10x4.csv")"
rl="$(r_seconds Rscript "$ROOT/bench/r_glm_loop.R" "$WORK/probit_1000x10x4.csv" 1)"
report "per-treatment run, 1,000 x 40, all cores" "$t" ">= 150x R's loop on >= 8 cores"
report "per-treatment run, 1,000 x 40, one core (taskset -c 0)" "$t1" ">= 55x R's loop"
echo "  R's glm loop (whole process): $rl s; speed-up $(ratio "$rl" "$(cut -d' ' -f1 <<<"$t")")x \
all cores, $(ratio "$rl" "$(cut -d' ' -f1 <<<"$t1")")x one core"
# a few hundredths of a second are below /usr/bin/time's 10 ms steps: nanoseconds, median of 9
ns_median() {
  for _ in $(seq 9); do
    local t0
    t0=$(date +%s%N)
    "$@" >/dev/null 2>&1
    echo $(($(date +%s%N) - t0))
  done | sort -n | sed -n 5p
}
na="$(ns_median "$CLI" analyze "$WORK/probit_1000x10x4.csv")"
n1="$(ns_median taskset -c 0 "$CLI" analyze "$WORK/probit_1000x10x4.csv")"
echo "  nanosecond clock: $(awk -v n="$na" 'BEGIN { printf "%.4f", n / 1e9 }') s all cores, \
$(awk -v n="$n1" 'BEGIN { printf "%.4f", n / 1e9 }') s one core; speed-up \
$(awk -v r="$rl" -v n="$na" 'BEGIN { printf "%.0f", r * 1e9 / n }')x all cores, \
$(awk -v r="$rl" -v n="$n1" 'BEGIN { printf "%.0f", r * 1e9 / n }')x one core"

report "one treatment, 10^7 rows, CSV" "$(measure "$CLI" analyze "$WORK/rows_1e7.csv")" \
  "< 4 s, < 800 MiB"
report "60,000 rows, 10,000 replicate labels" \
  "$(measure3 "$CLI" analyze "$WORK/reps_60000.csv")" "< 1 s, < 200 MiB"

json="$(measure3 "$CLI" analyze "$WORK/probit_1000x10x4.csv" --json)"
report "--json, 1,000 treatments" "$json" "< 1.5x the plain run"
# Runs of a few hundredths of a second need a finer clock than /usr/bin/time's 10 ms steps:
# nanoseconds around each run, the two commands in turn, the median of the pair ratios.
wall_ns() { local t0; t0=$(date +%s%N); "$@" >/dev/null 2>&1; echo $(($(date +%s%N) - t0)); }
pairs="$(for _ in $(seq 15); do
  echo "$(wall_ns "$CLI" analyze "$WORK/probit_1000x10x4.csv" --json) \
$(wall_ns "$CLI" analyze "$WORK/probit_1000x10x4.csv")"
done)"
median() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
echo "  15 runs in turn: --json $(awk '{ printf "%.4f\n", $1 / 1e9 }' <<<"$pairs" | median) s, \
plain $(awk '{ printf "%.4f\n", $2 / 1e9 }' <<<"$pairs" | median) s (medians); --json / plain: \
$(awk '{ printf "%.2f\n", $1 / $2 }' <<<"$pairs" | median)x (median of the pairs; \
$(awk '{ printf "%.2f\n", $1 / $2 }' <<<"$pairs" | sort -g | sed -n '1p;$p' | paste -sd-)x)"

python3 "$ROOT/scripts/make_template_xlsx.py" "$WORK/rows_1048575.csv" "$WORK/rows_1048575.xlsx"
xl="$(measure "$CLI" analyze "$WORK/rows_1048575.xlsx")"
csv="$(measure "$CLI" analyze "$WORK/rows_1048575.csv")"
report "1,048,575-row .xlsx" "$xl" "read and analysed, < 3x the CSV"
echo "  same table as CSV: $(cut -d' ' -f1 <<<"$csv") s; xlsx / csv: \
$(ratio "$(cut -d' ' -f1 <<<"$xl")" "$(cut -d' ' -f1 <<<"$csv")")x"

g="$("$BIN/bench_combined_ratios" "$WORK/joint_1000x40.csv" 3)"
echo "\"Compute Ratios\" work (joint fits + ratio table), 1,000 treatments: $(field seconds "$g") s, \
resident $(field rss_before_mb "$g") MB before, $(field rss_after_mb "$g") MB after with the results \
held (target < 1 s, back within 100 MiB)"
if cmake --build "$BUILD" --target bench_gui_ratios >/dev/null 2>&1; then
  w="$("$BIN/bench_gui_ratios" "$WORK/joint_1000x40.csv" "50, 90" 2>/dev/null)"
  echo "GUI \"Compute Ratios\" (handler and filled view), 1,000 treatments: $(field seconds "$w") s \
(repeated: $(field repeat_seconds "$w") s), resident $(field rss_before_mb "$w") MB before, \
$(field rss_after_mb "$w") MB after, $(field rss_after_four_mb "$w") MB after four runs \
(target < 1 s, back within 100 MiB)"
fi
