#!/usr/bin/env bash
# The rebuild of an Api's field trees against a bare simdjson parse of the same response, and the
# peak memory of one rebuild, for responses of 1, 10 and 100 MB.
#
#   bench/mapping_rebuild.sh [BENCH_BINARY]
#
# BENCH_BINARY defaults to build-rel/bench/bench_mapping_rebuild (a Release build).
set -euo pipefail

bin=${1:-build-rel/bench/bench_mapping_rebuild}
if [[ ! -x $bin ]]; then
    echo "no benchmark binary at $bin (build the bench_mapping_rebuild target first)" >&2
    exit 1
fi

out=$(mktemp)
trap 'rm -f "$out"' EXIT
"$bin" --benchmark_filter="Paired|Wide|Long" --benchmark_format=json --benchmark_out="$out" --benchmark_out_format=json >/dev/null

python3 - "$out" <<'PY'
import json, sys
runs = {b["name"]: b for b in json.load(open(sys.argv[1]))["benchmarks"]}
def find(prefix):
    for key, b in runs.items():
        if key.startswith(prefix):
            return b
    return None
def ms(prefix):
    b = find(prefix)
    return b["real_time"] if b["time_unit"] == "ms" else b["real_time"] / 1e6
print("size    bare parse   rebuild    ratio   (side by side, medians; CPU time of the thread)")
for mb in (1, 10, 100):
    b = find(f"BM_RebuildVsParsePaired/{mb}/")
    print(f"{mb:>3} MB  {b['parse_cpu_ms']:9.1f} ms {b['rebuild_cpu_ms']:9.1f} ms  {b['cpu_ratio']:5.2f}x"
          f"   (wall clock {b['ratio']:.2f}x)")
check = find("BM_CheckVsParsePaired/10/")
print(f"JSON check of a finished response, 10 MB: {check['check_ms']:.1f} ms, {check['ratio']:.2f}x the parse")
for label, name in (("object members", "BM_RebuildWideObject"), ("array objects", "BM_RebuildLongArray")):
    small, large = ms(f"{name}/10000/"), ms(f"{name}/100000/")
    print(f"{label}: 10k {small:.1f} ms, 100k {large:.1f} ms, {large / small:.1f}x for 10x the input")
PY

for mb in 1 10 100; do
    "$bin" --peak="$mb"
done
