#!/usr/bin/env bash
# Builds the libFuzzer targets of tests/fuzz (every fuzz_*.cpp there: the readers, the report
# with hostile labels, the font reader) with clang, ASan and UBSan
# and runs each for a while, then prints executions and findings per target. Not part of CI.
#
# Usage: scripts/fuzz.sh [SECONDS_PER_TARGET] [TARGET...]   (default 60 s, every target)
#   FUZZ_BUILD_DIR  build folder (default build-fuzz); findings go to its fuzz-findings/
#   FUZZ_PARALLEL=1 runs the targets at the same time, one process (one core) each
#   FUZZ_JOBS       build parallelism (default 8)
#   FUZZ_TIMEOUT    seconds one input may take before it counts as a hang (default 30)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
secs=${1:-60}
shift || true
build=${FUZZ_BUILD_DIR:-$root/build-fuzz}

if (($# > 0)); then
  targets=("$@")
else
  targets=()
  for src in "$root"/tests/fuzz/fuzz_*.cpp; do targets+=("$(basename "$src" .cpp)"); done
fi

CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DTOVARIN_BUILD_FUZZ=ON \
  -DTOVARIN_BUILD_GUI=OFF -DTOVARIN_BUILD_BENCH=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j "${FUZZ_JOBS:-8}" --target "${targets[@]}"

fixtures=$root/tests/io/fixtures
findings=$build/fuzz-findings
mkdir -p "$findings"

# Seeds: the fixtures of the target's format and its kept regression inputs.
seed() {
  local target=$1 corpus=$2
  local xlsx=(-name '*.xlsx' ! -name 'hostile_bomb*')  # the bombs only slow every run down
  case $target in
    *xlsx_stretches*)  # the fixtures' worksheets, after the two bytes that choose the reading
      find "$fixtures" "$root/assets" "${xlsx[@]}" -print0 | xargs -0 python3 -c '
import sys, zipfile
for i, path in enumerate(sys.argv[2:]):
    try:
        with zipfile.ZipFile(path) as z:
            for n in z.namelist():
                if n.startswith("xl/worksheets/") and n.endswith(".xml"):
                    with open("%s/sheet%d_%s" % (sys.argv[1], i, n.replace("/", "_")), "wb") as f:
                        f.write(bytes([i % 128, i % 4]) + z.read(n)[:60000])
    except Exception:
        pass
' "$corpus" ;;
    *xlsx*) find "$fixtures" "$root/assets" "${xlsx[@]}" -exec cp {} "$corpus" \; ;;
    *xls*) find "$fixtures" -name '*.xls' -exec cp {} "$corpus" \; ;;
    *report*)  # labels in many scripts, one per line
      printf 'A\nКонтроль\n对照组\nمجموعة\nلا بلا\n\xce\xa9 \xe2\x80\x8f\xd7\x90\n\xff\xfe\n' >"$corpus/scripts"
      find "$fixtures" -name '*.csv' -exec cp {} "$corpus" \; ;;
    *font*)  # small whole fonts cut from those the report embeds (the fuzzer reads 64 KB at most)
      cp "$root"/tests/fuzz/seeds/font/*.tt[fc] "$corpus" ;;
    *csv*) find "$fixtures" "$root/assets" "$root/scripts" -name '*.csv' -exec cp {} "$corpus" \; ;;
    *)
      find "$fixtures" "$root/assets" "$root/scripts" -name '*.csv' -exec cp {} "$corpus" \;
      find "$fixtures" "${xlsx[@]}" -exec cp {} "$corpus" \;
      find "$fixtures" -name '*.xls' -exec cp {} "$corpus" \;
      ;;
  esac
  local kept=$root/tests/fuzz/regressions/${target#fuzz_}
  if [[ -d $kept ]]; then cp "$kept"/* "$corpus" 2>/dev/null || true; fi
}

run_target() {
  local target=$1
  local name=${target#fuzz_}
  local corpus=$build/fuzz-corpus-$name
  mkdir -p "$corpus"
  seed "$target" "$corpus"
  "$build/bin/$target" "$corpus" -max_total_time="$secs" -max_len=65536 -rss_limit_mb=2048 \
    -timeout="${FUZZ_TIMEOUT:-30}" -artifact_prefix="$findings/$name-" -print_final_stats=1 \
    >"$build/fuzz-$name.log" 2>&1
}

status=0
if [[ ${FUZZ_PARALLEL:-0} == 1 ]]; then
  pids=()
  for t in "${targets[@]}"; do
    echo "== $t for ${secs}s (log: $build/fuzz-${t#fuzz_}.log)"
    run_target "$t" &
    pids+=($!)
  done
  for p in "${pids[@]}"; do wait "$p" || status=1; done
else
  for t in "${targets[@]}"; do
    echo "== $t for ${secs}s (log: $build/fuzz-${t#fuzz_}.log)"
    run_target "$t" || status=1
  done
fi

printf '\n%-16s %14s %8s %8s\n' target executions seconds findings
for t in "${targets[@]}"; do
  name=${t#fuzz_}
  log=$build/fuzz-$name.log
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  took=$(sed -n 's/^Done [0-9]* runs in \([0-9]*\) second.*/\1/p' "$log" | tail -1)
  found=$(find "$findings" -name "$name-*" | wc -l)
  printf '%-16s %14s %8s %8s\n' "$t" "${execs:-?}" "${took:-?}" "$found"
done
exit $status
