#!/usr/bin/env bash
# Peak memory of reading a large API response into the JSON tree, each way in its own process
# under /usr/bin/time -v, against a process that only generates the same text.
#
#   bench/json_reader.sh [BENCH_BINARY] [--mb=N]
#
# BENCH_BINARY defaults to build/bench/bench_json_reader. Prints, per mode, the maximum resident
# size, what it adds to the text-only process and that as a multiple of the text size; then the
# timing benchmarks of the same binary, and the paired comparison once more on a 48 MB text: the
# reader lets its parser buffers go after texts above 64 MB, below that both sides keep them.
set -euo pipefail

bin=${1:-build/bench/bench_json_reader}
shift || true
extra=("$@")

if [[ ! -x $bin ]]; then
    echo "no benchmark binary at $bin (build the bench_json_reader target first)" >&2
    exit 1
fi

max_rss_kb() {
    /usr/bin/time -v "$bin" "$@" 2>&1 >/dev/null | awk -F: '/Maximum resident set size/ { gsub(/ /, "", $2); print $2 }'
}

text_bytes=$("$bin" --peak=load "${extra[@]}" | sed -n 's/.*text_bytes=\([0-9]*\).*/\1/p')
load_kb=$(max_rss_kb --peak=load "${extra[@]}")
awk -v b="$text_bytes" -v k="$load_kb" \
    'BEGIN { printf "text: %d bytes (%.1f MB); text-only process: %d kB max RSS\n", b, b / 1e6, k }'

for mode in parse parse-copy walk; do
    kb=$(max_rss_kb --peak="$mode" "${extra[@]}")
    added=$((kb - load_kb))
    awk -v m="$mode" -v k="$kb" -v a="$added" -v b="$text_bytes" \
        'BEGIN { printf "%-11s max RSS %7d kB   added %7d kB   %.2f x text\n", m, k, a, a * 1024 / b }'
done

echo
"$bin" --benchmark_filter='ParseJsonValue|SimdjsonWalk|Paired' "${extra[@]}"
echo
"$bin" --benchmark_filter='Paired' --mb=48
