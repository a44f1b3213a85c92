#!/usr/bin/env bash
# `vantor-cli generate --lang java` against quicktype on API-like JSON samples of 5 and 50 MB,
# side by side in one run: wall time (median of the runs) and peak memory (max RSS) of each,
# and the ratios.
#
#   bench/generate_vs_quicktype.sh QUICKTYPE_DIR [BUILD_DIR] [RUNS]
#
# QUICKTYPE_DIR is a scratch folder outside the repository holding quicktype
# (mkdir /tmp/qt-bench && cd /tmp/qt-bench && npm install quicktype). BUILD_DIR defaults to
# build (vantor-cli and the bench target make_api_sample built); RUNS defaults to 3.
set -euo pipefail

qt_dir=${1:?usage: $0 QUICKTYPE_DIR [BUILD_DIR] [RUNS]}
build=${2:-build}
runs=${3:-3}
qt="$qt_dir/node_modules/.bin/quicktype"
cli="$build/src/cli/vantor-cli"
maker="$build/bench/make_api_sample"
for f in "$qt" "$cli" "$maker"; do
    [[ -x $f ]] || { echo "missing $f" >&2; exit 1; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Prints "seconds max_rss_kb" of one run of the command.
measure() {
    /usr/bin/time -f "%e %M" -o "$work/time" "$@" >/dev/null 2>"$work/stderr" || {
        echo "failed: $*" >&2
        cat "$work/stderr" >&2
        exit 1
    }
    cat "$work/time"
}

# Median seconds and largest max RSS over the runs.
summary() {
    sort -n | awk '{ t[NR] = $1; if ($2 > m) m = $2 } END { printf "%s %d\n", t[int((NR + 1) / 2)], m }'
}

# quicktype runs in node, whose default heap is too small for the larger samples.
export NODE_OPTIONS="--max-old-space-size=16384"

printf "%-6s %-10s %10s %12s\n" "sample" "tool" "seconds" "max RSS MB"
for mb in 5 50; do
    sample="$work/sample-$mb.json"
    "$maker" "$mb" >"$sample"
    vantor=$(for _ in $(seq "$runs"); do
        rm -rf "$work/out-v"
        measure "$cli" generate "$sample" --lang java --name Root --out "$work/out-v"
    done | summary)
    quick=$(for _ in $(seq "$runs"); do
        rm -rf "$work/out-q" && mkdir -p "$work/out-q"
        measure "$qt" --lang java --src-lang json --top-level Root -o "$work/out-q/Root.java" "$sample"
    done | summary)
    read -r vt vm <<<"$vantor"
    read -r qt_s qm <<<"$quick"
    size=$(stat -c %s "$sample")
    awk -v s="$size" -v mb="$mb" -v vt="$vt" -v vm="$vm" -v qt="$qt_s" -v qm="$qm" 'BEGIN {
        printf "%-6s %-10s %10.2f %12.1f\n", mb " MB", "vantor", vt, vm / 1024
        printf "%-6s %-10s %10.2f %12.1f\n", "", "quicktype", qt, qm / 1024
        printf "%-6s time: vantor is %.1fx faster; peak memory: vantor uses %.2f of quicktype'"'"'s (%d bytes of sample)\n",
               "", (vt > 0 ? qt / vt : 0), vm / qm, s
    }'
done
