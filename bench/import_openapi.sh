#!/usr/bin/env bash
# Importing a large API description (about 10 MB of JSON, and the same description as YAML)
# against reading the same files with Python's json.load and PyYAML's libyaml loader: wall time
# (hyperfine) and peak memory (/usr/bin/time -v) against the file size.
#
#   bench/import_openapi.sh [BENCH_BINARY] [--mb=N]
#
# BENCH_BINARY defaults to build-rel/bench/bench_import_openapi (a Release build). Targets: the
# JSON import within 3x json.load and within 5x the file size in memory; the YAML import within
# 2x the libyaml loader.
set -euo pipefail

bin=${1:-build-rel/bench/bench_import_openapi}
shift || true
mb=10
for arg in "$@"; do
    case $arg in
        --mb=*) mb=${arg#--mb=} ;;
    esac
done

if [[ ! -x $bin ]]; then
    echo "no benchmark binary at $bin (build the bench_import_openapi target first)" >&2
    exit 1
fi
python3 -c 'import yaml; yaml.CLoader' 2>/dev/null || {
    echo "PyYAML with libyaml is needed (python3-yaml)" >&2
    exit 1
}

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
"$bin" --generate="$tmp" --mb="$mb"
json=$tmp/api.json
yaml=$tmp/api.yaml

"$bin" "$json"
"$bin" "$yaml"

py_json="python3 -c 'import json; json.load(open(\"$json\"))'"
py_yaml="python3 -c 'import yaml; yaml.load(open(\"$yaml\"), Loader=yaml.CLoader)'"
hyperfine --warmup 1 --runs 5 --export-json "$tmp/json.json" --output=null "$bin $json" "$py_json" >/dev/null
hyperfine --warmup 1 --runs 3 --export-json "$tmp/yaml.json" --output=null "$bin $yaml" "$py_yaml" >/dev/null

max_rss_kb() {
    /usr/bin/time -v "$@" 2>&1 >/dev/null | awk -F: '/Maximum resident set size/ { gsub(/ /, "", $2); print $2 }'
}
json_kb=$(max_rss_kb "$bin" "$json")
yaml_kb=$(max_rss_kb "$bin" "$yaml")
read_kb=$(max_rss_kb "$bin" --read-only "$json")
py_json_kb=$(max_rss_kb python3 -c "import json; json.load(open('$json'))")
py_yaml_kb=$(max_rss_kb python3 -c "import yaml; yaml.load(open('$yaml'), Loader=yaml.CLoader)")

python3 - "$tmp" "$(stat -c %s "$json")" "$(stat -c %s "$yaml")" "$json_kb" "$yaml_kb" "$py_json_kb" "$py_yaml_kb" \
    "$read_kb" <<'PY'
import json, sys
tmp, json_bytes, yaml_bytes = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
json_kb, yaml_kb, py_json_kb, py_yaml_kb, read_kb = map(int, sys.argv[4:9])
def medians(name):
    return [r["median"] for r in json.load(open(f"{tmp}/{name}.json"))["results"]]
ji, jp = medians("json")
yi, yp = medians("yaml")
print(f"JSON {json_bytes / 1e6:.1f} MB: import {ji:.3f} s, json.load {jp:.3f} s: {ji / jp:.2f}x (target <= 3x)")
print(f"YAML {yaml_bytes / 1e6:.1f} MB: import {yi:.3f} s, CLoader {yp:.3f} s: {yi / yp:.2f}x (target <= 2x)")
print(f"peak memory, JSON import: {json_kb / 1024:.0f} MB = {json_kb * 1024 / json_bytes:.1f}x the file "
      f"(target <= 5x; json.load {py_json_kb / 1024:.0f} MB = {py_json_kb * 1024 / json_bytes:.1f}x)")
print(f"  of which reading the document alone: {read_kb / 1024:.0f} MB = {read_kb * 1024 / json_bytes:.1f}x the file; "
      f"the rest is the project made")
print(f"peak memory, YAML import: {yaml_kb / 1024:.0f} MB = {yaml_kb * 1024 / yaml_bytes:.1f}x the file "
      f"(CLoader {py_yaml_kb / 1024:.0f} MB = {py_yaml_kb * 1024 / yaml_bytes:.1f}x)")
PY
