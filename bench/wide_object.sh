#!/usr/bin/env bash
# One JSON object of 10k and of 100k members through each step that meets it (see
# bench_wide_object.cpp): the time of each size (median CPU time of five runs) and the ratio,
# which for a linear step is about 10 (the target is at most 12).
#
#   bench/wide_object.sh [BENCH_BINARY] [BEFORE_BINARY]
#
# BENCH_BINARY defaults to build-rel/bench/bench_wide_object; BEFORE_BINARY, an earlier build of
# the same benchmark, is run in turn with it so that both see the same machine.
set -euo pipefail

bin=${1:-build-rel/bench/bench_wide_object}
before=${2:-}
[[ -x $bin ]] || { echo "no benchmark binary at $bin" >&2; exit 1; }

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
run() {
    "$1" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true --benchmark_format=json \
        --benchmark_out="$2" --benchmark_out_format=json >/dev/null
}
run "$bin" "$tmp/after.json"
[[ -z $before ]] || run "$before" "$tmp/before.json"

python3 - "$tmp" "$before" <<'PY'
import json, os, sys
tmp, before = sys.argv[1], sys.argv[2]
def medians(path):
    out = {}
    for b in json.load(open(path))["benchmarks"]:
        if b.get("aggregate_name") == "median":
            name, size = b["run_name"].split("/")[:2]
            out[(name, int(size))] = b["cpu_time"]
    return out
sets = [("", medians(os.path.join(tmp, "after.json")))]
if before:
    sets.insert(0, ("before ", medians(os.path.join(tmp, "before.json"))))
print(f"{'step':<22} {'10k ms':>9} {'100k ms':>9} {'ratio':>7}")
for label, m in sets:
    for name in sorted({k[0] for k in m}, key=lambda n: list(k[0] for k in m).index(n)):
        small, large = m[(name, 10000)], m[(name, 100000)]
        print(f"{label + name[3:]:<22} {small:9.2f} {large:9.2f} {large / small:6.1f}x")
PY
