#!/bin/bash
# The ratios' bootstrap, in turn on four cores and one: 10 treatments x 6 doses, 2,000
# parametric resamples of the joint model, the 9 ratios against the first treatment at LC50
# and LC90, once on lines of one slope (the parallel model, 11 coefficients) and once on
# lines of unequal slopes (the full model, 20 coefficients). Each figure is the whole process
# with --lcx less the same run without it (the treatments' own bootstrap and the comparison),
# the medians of RUNS pairs (default 5).
#   bench/ratio_bootstrap_speed.sh build/bin/tovarin-cli
set -euo pipefail
cli=${1:?usage: ratio_bootstrap_speed.sh TOVARIN_CLI}
runs=${RUNS:-5}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# dead = round(n * Phi(a_t + b_t log10 dose)); b_t = 2 (parallel) or 1.5 + 0.25 t (general)
make_table() {
    awk -v general="$1" 'function phi(x) { return 0.5 * (1 + erf(x / sqrt(2))) }
        function erf(x,  t, y, s) { s = x < 0 ? -1 : 1; x = x < 0 ? -x : x
            t = 1 / (1 + 0.3275911 * x)
            y = 1 - (((((1.061405429 * t - 1.453152027) * t) + 1.421413741) * t - 0.284496736) * t + 0.254829592) * t * exp(-x * x)
            return s * y }
        BEGIN { print "treatment,dose,n,dead"
            for (t = 0; t < 10; ++t) for (d = 0; d < 6; ++d) {
                b = general ? 1.5 + 0.25 * t : 2; x = log(2 ^ d) / log(10)
                p = phi(-1.2 + 0.05 * t + b * x); printf "T%d,%d,40,%d\n", t, 2 ^ d, int(40 * p + 0.5) } }'
}
make_table 0 > "$work/parallel.csv"
make_table 1 > "$work/general.csv"
seconds() { # the wall time of one whole process, in seconds
    local start end
    start=$(date +%s.%N)
    "$@" > /dev/null
    end=$(date +%s.%N)
    echo "$end - $start" | bc -l
}
median() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
for set in parallel general; do
    for cores in 0-3 0; do
        : > "$work/with"; : > "$work/without"
        for ((i = 1; i <= runs; ++i)); do
            args=(analyze "$work/$set.csv" --limits bootstrap --boot 2000 --seed 1 --compare)
            seconds taskset -c "$cores" "$cli" "${args[@]}" --lcx "50, 90" >> "$work/with"
            seconds taskset -c "$cores" "$cli" "${args[@]}" >> "$work/without"
        done
        with=$(median < "$work/with"); without=$(median < "$work/without")
        method=$(taskset -c "$cores" "$cli" "${args[@]}" --lcx "50, 90" | grep -o "Bootstrap ([a-z]*)" | head -1)
        printf '%s (%s), cores %s: %.3f s with the ratios, %.3f s without: %.3f s for the ratios\n' \
            "$set" "$method" "$cores" "$with" "$without" "$(echo "$with - $without" | bc -l)"
    done
done
