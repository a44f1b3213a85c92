#!/usr/bin/env bash
# Request throughput of `vantor-cli run` against curl, on the same 1,000 addresses of a local
# nginx serving a static 2 KB JSON file.
#
#   bench/run_apis.sh [BUILD_DIR] [--apis=N] [--rounds=N]
#
# BUILD_DIR defaults to $VANTOR_BUILD or ./build; it needs the targets vantor-cli and
# make_run_workspace. Each round runs (a) `vantor-cli run WS` (the whole run: logs, results and
# field trees of every Api) under /usr/bin/time -v, sampling its resident size every 100 ms,
# and (b) `curl --parallel --parallel-max 4` over the same addresses (Vantor also keeps four
# requests in flight). Prints requests per second of both and their ratio; the goal is Vantor at
# no less than half of curl's rate.
set -euo pipefail

build=${VANTOR_BUILD:-./build}
apis=1000
rounds=5
for arg in "$@"; do
    case $arg in
    --apis=*) apis=${arg#--apis=} ;;
    --rounds=*) rounds=${arg#--rounds=} ;;
    -*) echo "unknown option $arg" >&2; exit 2 ;;
    *) build=$arg ;;
    esac
done

cli=$build/src/cli/vantor-cli
gen=$build/bench/make_run_workspace
nginx=/usr/sbin/nginx
for bin in "$cli" "$gen"; do
    [[ -x $bin ]] || { echo "missing $bin (build vantor-cli and make_run_workspace in $build)" >&2; exit 1; }
done
[[ -x $nginx ]] || { echo "missing $nginx (scripts/setup.sh installs nginx-light)" >&2; exit 1; }
[[ -x /usr/bin/time ]] || { echo "missing /usr/bin/time (package time)" >&2; exit 1; }

tmp=$(mktemp -d)
# nginx's workers run as an unprivileged user when started by root; they must read the files.
chmod 755 "$tmp"
nginx_pid=
cleanup() {
    if [[ -n $nginx_pid ]] && kill -0 "$nginx_pid" 2>/dev/null; then
        kill -QUIT "$nginx_pid" 2>/dev/null || true
        for _ in $(seq 50); do kill -0 "$nginx_pid" 2>/dev/null || break; sleep 0.1; done
    fi
    rm -rf "$tmp"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# A 2 KB JSON document shaped like an API response.
mkdir -p "$tmp/www"
{
    printf '{"code":0,"message":"ok","data":{"items":['
    for i in $(seq 1 20); do
        ((i > 1)) && printf ','
        printf '{"id":%d,"name":"item-%03d","price":%d.%02d,"tags":["a","b"],"active":%s}' \
            "$i" "$i" $((i * 3)) $((i * 7 % 100)) $([[ $((i % 2)) == 0 ]] && echo true || echo false)
    done
    printf '],"page":1,"per_page":20,"total":20,"note":"'
} >"$tmp/www/data.json"
size=$(stat -c %s "$tmp/www/data.json")
head -c $((2048 - size - 3)) /dev/zero | tr '\0' 'x' >>"$tmp/www/data.json"
printf '"}}' >>"$tmp/www/data.json"
chmod 644 "$tmp/www/data.json"

start_nginx() {
    local port=$1
    cat >"$tmp/nginx.conf" <<EOF
worker_processes 1;
pid $tmp/nginx.pid;
error_log $tmp/error.log warn;
events { worker_connections 1024; }
http {
    access_log off;
    default_type application/json;
    types { application/json json; }
    client_body_temp_path $tmp/body;
    proxy_temp_path $tmp/proxy;
    keepalive_requests 100000;
    server {
        listen 127.0.0.1:$port;
        root $tmp/www;
    }
}
EOF
    "$nginx" -p "$tmp" -e "$tmp/error.log" -c "$tmp/nginx.conf" 2>>"$tmp/error.log"
}

# A free high port: try random ones until nginx can listen on one.
port=
for _ in $(seq 20); do
    candidate=$((20000 + RANDOM % 40000))
    if start_nginx "$candidate"; then
        port=$candidate
        break
    fi
done
[[ -n $port ]] || { echo "nginx did not start:" >&2; cat "$tmp/error.log" >&2; exit 1; }
for _ in $(seq 50); do [[ -s $tmp/nginx.pid ]] && break; sleep 0.1; done
nginx_pid=$(cat "$tmp/nginx.pid")
base=http://127.0.0.1:$port
curl -sf -o /dev/null "$base/data.json" || { echo "nginx does not answer on $base" >&2; exit 1; }
echo "nginx $nginx_pid on $base serving $(stat -c %s "$tmp/www/data.json") bytes of JSON"

ws=$tmp/bench.vantor
"$gen" "$ws" "$base" "$apis" "$tmp/urls.txt"
while read -r url; do
    echo "url = \"$url\""
    echo 'output = "/dev/null"'
done <"$tmp/urls.txt" >"$tmp/curl.conf"
echo "workspace with $apis Apis: $(stat -c %s "$ws") bytes"
echo

now_ns() { date +%s%N; }

# Runs `vantor-cli run WORKSPACE` under /usr/bin/time -v and checks that every run succeeded.
# Sets vantor_seconds (wall clock) and vantor_peak (kB). With a file as the third argument it
# also samples the resident size of vantor-cli every 100 ms into that file; the timed rounds
# leave that out, since on a small machine the sampler would compete with what it measures.
run_vantor() {
    local workspace=$1 expected=$2 samples=${3:-}
    local started ended timepid pid= key value rest status=0 ok
    [[ -z $samples ]] || : >"$samples"
    started=$(now_ns)
    /usr/bin/time -v "$cli" run "$workspace" >"$tmp/vantor.out" 2>"$tmp/vantor.err" &
    timepid=$!
    if [[ -n $samples ]]; then
        while kill -0 "$timepid" 2>/dev/null; do
            [[ -n $pid ]] || pid=$(pgrep -P "$timepid" 2>/dev/null | head -1 || true)
            if [[ -n $pid && -r /proc/$pid/status ]]; then
                while read -r key value rest; do
                    if [[ $key == VmRSS: ]]; then
                        echo "$value" >>"$samples"
                        break
                    fi
                done <"/proc/$pid/status" 2>/dev/null || true
            fi
            sleep 0.1
        done
    fi
    wait "$timepid" || status=$?
    ended=$(now_ns)
    vantor_seconds=$(awk -v a="$started" -v b="$ended" 'BEGIN { printf "%.3f", (b - a) / 1e9 }')
    vantor_peak=$(awk -F: '/Maximum resident set size/ { gsub(/ /, "", $2); print $2 }' "$tmp/vantor.err")
    ok=$(grep -c 'Request success...HTTP/1.1 200 OK' "$tmp/vantor.out" || true)
    if [[ $status != 0 || $ok != "$expected" ]]; then
        echo "vantor-cli run exited $status with $ok of $expected successful runs" >&2
        grep -v '^\s' "$tmp/vantor.err" | head -5 >&2
        exit 1
    fi
}

run_curl() {
    local started ended status=0
    started=$(now_ns)
    curl --no-progress-meter --fail --parallel --parallel-max 4 --config "$tmp/curl.conf" || status=$?
    ended=$(now_ns)
    [[ $status == 0 ]] || { echo "curl exited $status" >&2; exit 1; }
    curl_seconds=$(awk -v a="$started" -v b="$ended" 'BEGIN { printf "%.3f", (b - a) / 1e9 }')
}

rate() { awk -v n="$apis" -v s="$1" 'BEGIN { printf "%.0f", n / s }'; }

# One warm-up of each, so that the first round does not pay for cold caches.
run_curl
run_vantor "$ws" "$apis"

echo "== throughput: $apis requests, four in flight, whole process wall clock"
printf '%-6s %10s %13s %10s %11s %7s %15s\n' round vantor_s vantor_req/s curl_s curl_req/s ratio vantor_maxRSS
ratios=()
for round in $(seq 1 "$rounds"); do
    run_vantor "$ws" "$apis"
    run_curl
    v=$(rate "$vantor_seconds")
    c=$(rate "$curl_seconds")
    ratio=$(awk -v v="$v" -v c="$c" 'BEGIN { printf "%.2f", v / c }')
    ratios+=("$ratio")
    printf '%-6s %10s %13s %10s %11s %7s %12s kB\n' "$round" "$vantor_seconds" "$v" "$curl_seconds" "$c" "$ratio" \
        "$vantor_peak"
done
median=$(printf '%s\n' "${ratios[@]}" | sort -n | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }')
echo "median ratio vantor/curl: $median (goal: at least 0.50)"
goal_met=$(awk -v m="$median" 'BEGIN { print (m >= 0.5) ? "yes" : "no" }')
echo "goal met: $goal_met"

# Memory: the resident size while a run ten times as large goes on, against a run of a single
# Api. What grows is the results the Apis keep (body, headers, field trees); the requests in
# flight add nothing that stays.
echo
big=$((apis * 10))
"$gen" "$tmp/big.vantor" "$base" "$big"
"$cli" run "$tmp/big.vantor" --api api_0001 >"$tmp/vantor.out" 2>"$tmp/vantor.err" || true
one_peak=$( (/usr/bin/time -v "$cli" run "$tmp/big.vantor" --api api_0001 >/dev/null) 2>&1 |
    awk -F: '/Maximum resident set size/ { gsub(/ /, "", $2); print $2 }')
run_vantor "$tmp/big.vantor" "$big" "$tmp/rss.txt"
echo "== memory: $big Apis in ${vantor_seconds}s, resident size of vantor-cli every 100 ms (MB):"
awk '{ printf "%s%.1f", (NR > 1 ? " " : ""), $1 / 1024 } END { print "" }' "$tmp/rss.txt" | fold -s -w 100 | sed 's/^/  /'
awk -v p="$vantor_peak" -v o="$one_peak" -v n="$big" 'BEGIN {
    printf "  peak %.1f MB; one Api alone %.1f MB; %.1f kB per stored result\n", p / 1024, o / 1024, (p - o) / (n - 1) }'
