#!/bin/bash
# The bootstrap's speed against R's, in turn: 100 treatments x 6 doses x 2,000 parametric
# resamples (200,000 fits) by tovarin-cli pinned to four cores and to one, and R's loop of glm
# refits pinned to one core over the first R_TREATMENTS treatments (default 5; its time per fit
# scaled to the 200,000). Whole-process figures, RUNS pairs (default 5).
#   bench/bootstrap_speed.sh build/bin/tovarin-cli
set -euo pipefail
cli=${1:?usage: bootstrap_speed.sh TOVARIN_CLI}
here=$(cd "$(dirname "$0")" && pwd)
runs=${RUNS:-5}
r_treatments=${R_TREATMENTS:-5}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
Rscript "$here/bootstrap_speed.R" make "$work/t.csv"
seconds() { # the wall time of one whole process, in seconds
    local start end
    start=$(date +%s.%N)
    "$@" > /dev/null
    end=$(date +%s.%N)
    echo "$end - $start" | bc -l
}
for ((i = 1; i <= runs; ++i)); do
    four=$(seconds taskset -c 0-3 "$cli" analyze "$work/t.csv" --limits bootstrap --boot 2000 --seed 1)
    one=$(seconds taskset -c 0 "$cli" analyze "$work/t.csv" --limits bootstrap --boot 2000 --seed 1)
    read -r r_time r_fits < <(taskset -c 0 Rscript "$here/bootstrap_speed.R" boot "$work/t.csv" 2000 "$r_treatments")
    r_all=$(echo "$r_time * 200000 / $r_fits" | bc -l)
    printf 'run %d: four cores %.3f s, one core %.3f s; R %.2f s for %d fits = %.1f s for 200,000: %.0fx (four), %.0fx (one)\n' \
        "$i" "$four" "$one" "$r_time" "$r_fits" "$r_all" "$(echo "$r_all / $four" | bc -l)" \
        "$(echo "$r_all / $one" | bc -l)"
done
