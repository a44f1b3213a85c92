#!/usr/bin/env bash
# Saving and loading a generated workspace of about 150 MB of JSON (5,000 Apis with three 10 KB
# results each) against the libraries alone, and the peak memory of a save against the memory of
# the loaded workspace.
#
#   bench/workspace.sh [BENCH_BINARY]
#
# BENCH_BINARY defaults to build-rel/bench/bench_workspace (a Release build). Goals: save at most
# 1.5x writing the same JSON text through zlib at level 1; load at most 2x inflating the entry
# plus a bare simdjson parse; save peak at most 1.3x the loaded workspace's resident size.
set -euo pipefail

bin=${1:-build-rel/bench/bench_workspace}
[[ -x $bin ]] || { echo "no benchmark binary at $bin (build the bench_workspace target first)" >&2; exit 1; }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

VANTOR_BENCH_DIR=$tmp "$bin" --benchmark_format=json --benchmark_out="$tmp/out.json" \
    --benchmark_out_format=json >/dev/null
python3 - "$tmp/out.json" <<'PY'
import json, sys
for b in json.load(open(sys.argv[1]))["benchmarks"]:
    name = b["name"].split("/")[0]
    if name.startswith("BM_Save"):
        print(f"save {b['save_ms']:.0f} ms vs zlib level 1 {b['zlib_ms']:.0f} ms: {b['ratio']:.2f}x "
              f"(CPU time {b['cpu_ratio']:.2f}x; {b['json_MB']:.0f} MB of JSON)")
    elif name.startswith("BM_Load"):
        print(f"load {b['load_ms']:.0f} ms vs inflate + parse {b['inflate_parse_ms']:.0f} ms: {b['ratio']:.2f}x "
              f"(CPU time {b['cpu_ratio']:.2f}x)")
PY

"$bin" --peak=make "$tmp"
eval "$("$bin" --peak=save "$tmp" | tr ' ' '\n')"
awk -v base="$base_kb" -v loaded="$loaded_kb" -v lpeak="$load_peak_kb" -v speak="$save_peak_kb" 'BEGIN {
    printf "memory: loaded workspace %.0f MB resident (%.0f MB above an empty process), load peak %.0f MB;\n",
        loaded / 1024, (loaded - base) / 1024, lpeak / 1024
    printf "        save peak %.0f MB = %.2fx the loaded workspace\n", speak / 1024, speak / loaded }'
