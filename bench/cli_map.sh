#!/usr/bin/env bash
# `vantor-cli map --json` on a large response against reading the same file with Python's json
# module, side by side: time (hyperfine, alternating is not possible there, so both run in one
# hyperfine call) and, per process, CPU time and peak memory (/usr/bin/time).
#
#   bench/cli_map.sh [BUILD_DIR] [--mb=N] [--runs=N]
#
# BUILD_DIR defaults to $VANTOR_BUILD or ./build-rel (a Release build); it needs vantor-cli and
# make_bench_inputs. Goal: at most 2x the time of the Python read, peak memory at most 5x the body.
set -euo pipefail

build=${VANTOR_BUILD:-./build-rel}
mb=50
runs=5
for arg in "$@"; do
    case $arg in
    --mb=*) mb=${arg#--mb=} ;;
    --runs=*) runs=${arg#--runs=} ;;
    -*) echo "unknown option $arg" >&2; exit 2 ;;
    *) build=$arg ;;
    esac
done
cli=$build/src/cli/vantor-cli
gen=$build/bench/make_bench_inputs
for bin in "$cli" "$gen"; do
    [[ -x $bin ]] || { echo "missing $bin (build vantor-cli and make_bench_inputs in $build)" >&2; exit 1; }
done

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
"$gen" body "$tmp/body.json" "$mb"
"$gen" map-workspace "$tmp/ws.vantor"
bytes=$(stat -c %s "$tmp/body.json")
map_cmd="$cli map $tmp/ws.vantor --api A --body $tmp/body.json --json"
py_cmd="python3 -c 'import json,sys; json.load(open(sys.argv[1]))' $tmp/body.json"
echo "body: $bytes bytes; $(python3 --version)"

hyperfine --warmup 1 --runs "$runs" --export-json "$tmp/h.json" --output=null "$map_cmd" "$py_cmd" >/dev/null
python3 - "$tmp/h.json" <<'PY'
import json, sys
r = json.load(open(sys.argv[1]))["results"]
m, p = r[0], r[1]
print(f"wall (hyperfine, {len(m['times'])} runs each): map {m['median']:.3f} s (min {m['min']:.3f}), "
      f"python {p['median']:.3f} s (min {p['min']:.3f}); ratio of medians {m['median'] / p['median']:.2f}x, "
      f"of minima {m['min'] / p['min']:.2f}x")
print(f"user+sys: map {m['user'] + m['system']:.3f} s, python {p['user'] + p['system']:.3f} s; "
      f"ratio {(m['user'] + m['system']) / (p['user'] + p['system']):.2f}x")
PY

peak() { /usr/bin/time -f "%M" bash -c "$1 > /dev/null" 2>&1 >/dev/null | tail -1; }
map_kb=$(peak "$map_cmd")
py_kb=$(peak "$py_cmd")
awk -v m="$map_kb" -v p="$py_kb" -v b="$bytes" 'BEGIN {
    printf "peak memory: map %.1f MB (%.2fx the body), python %.1f MB (%.2fx the body)\n",
        m / 1024, m * 1024 / b, p / 1024, p * 1024 / b }'
