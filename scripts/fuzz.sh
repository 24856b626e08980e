#!/usr/bin/env bash
# Builds the libFuzzer targets of tests/fuzz with clang and runs each for a short time.
# Not part of CI. Usage: scripts/fuzz.sh [SECONDS_PER_TARGET]   (default 60)
# FUZZ_BUILD_DIR chooses the build folder (default build-fuzz). Findings are written to
# that folder's fuzz-findings/.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
secs=${1:-60}
build=${FUZZ_BUILD_DIR:-$root/build-fuzz}

CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DTOVARIN_BUILD_FUZZ=ON \
  -DTOVARIN_BUILD_GUI=OFF -DTOVARIN_BUILD_BENCH=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --target fuzz_xlsx fuzz_csv fuzz_xls

fixtures=$root/tests/dataio/fixtures
findings=$build/fuzz-findings
mkdir -p "$findings"
status=0
for target in xlsx csv xls; do
  corpus=$build/fuzz-corpus-$target
  mkdir -p "$corpus"
  if [[ $target == xlsx ]]; then
    # The bomb fixtures only repeat what the tests check and slow every run down.
    find "$fixtures" "$root/assets" -name '*.xlsx' ! -name 'hostile_bomb*' -exec cp {} "$corpus" \;
  elif [[ $target == xls ]]; then
    find "$fixtures" -name '*.xls' -exec cp {} "$corpus" \;
  else
    find "$fixtures" "$root/assets" "$root/scripts" -name '*.csv' -exec cp {} "$corpus" \;
  fi
  echo "== fuzz_$target for ${secs}s"
  if ! "$build/bin/fuzz_$target" "$corpus" -max_total_time="$secs" -max_len=65536 \
      -rss_limit_mb=2048 -timeout=10 -artifact_prefix="$findings/$target-" -print_final_stats=1; then
    status=1
  fi
done
exit $status
