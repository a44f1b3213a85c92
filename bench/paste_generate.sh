#!/usr/bin/env bash
# Paste and generate of 10,000, 20,000 and 50,000 keys in two builds side by side (before and
# after a change): each benchmark of bench_paste (a JSON object into a GET table, an address and
# a JSON object into the navigator, Bean generation) and `vantor-cli generate` of an object with
# as many keys, in CPU seconds (user and system; the machine may be busy with other work).
#
#   bench/paste_generate.sh BEFORE_BUILD AFTER_BUILD [LIMIT_SECONDS]
#
# Each build folder holds src/cli/vantor-cli and bench/bench_paste. bench_paste uses only public
# commands of the window logic: for an older revision, copy bench/bench_paste.cpp and
# bench/CMakeLists.txt into its tree and build the target there. A run longer than LIMIT_SECONDS
# (default 300) is stopped and shown as "> LIMIT".
set -euo pipefail

before=${1:?usage: $0 BEFORE_BUILD AFTER_BUILD [LIMIT_SECONDS]}
after=${2:?usage: $0 BEFORE_BUILD AFTER_BUILD [LIMIT_SECONDS]}
limit=${3:-300}
for build in "$before" "$after"; do
    for f in "$build/src/cli/vantor-cli" "$build/bench/bench_paste"; do
        [[ -x $f ]] || { echo "missing $f" >&2; exit 1; }
    done
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Seconds of one benchmark case, or "> limit".
bench_case() {
    local build=$1 name=$2 n=$3 out
    if out=$(timeout "$limit" "$build/bench/bench_paste" --benchmark_filter="^$name/$n/" \
        --benchmark_format=csv 2>/dev/null); then
        awk -F, -v n="$name/$n/" 'index($1, n) { printf "%.3f", $4 / 1000 }' <<<"$out"
    else
        echo "> $limit"
    fi
}

# Seconds of `vantor-cli generate` of an object with n keys, or "> limit".
generate_case() {
    local build=$1 n=$2
    rm -rf "$work/out"
    if /usr/bin/time -f "%U %S" -o "$work/time" timeout "$limit" "$build/src/cli/vantor-cli" generate \
        "$work/object-$n.json" --lang java --name Root --out "$work/out" >/dev/null 2>&1; then
        awk '{ printf "%.3f", $1 + $2 }' "$work/time"
    else
        echo "> $limit"
    fi
}

printf "%-28s %8s %12s %12s\n" "case" "keys" "before CPU s" "after CPU s"
for n in 10000 20000 50000; do
    awk -v n="$n" 'BEGIN { printf "{"; for (i = 0; i < n; i++) printf "%s\"k%d\":\"v%d\"", (i ? "," : ""), i, i; print "}" }' \
        >"$work/object-$n.json"
    for name in pasteIntoGetTable pasteAgainIntoGetTable pasteAddressIntoNavigator pasteObjectIntoNavigator generateBeans; do
        printf "%-28s %8d %12s %12s\n" "$name" "$n" "$(bench_case "$before" "$name" "$n")" \
            "$(bench_case "$after" "$name" "$n")"
    done
    printf "%-28s %8d %12s %12s\n" "vantor-cli generate" "$n" "$(generate_case "$before" "$n")" \
        "$(generate_case "$after" "$n")"
done
