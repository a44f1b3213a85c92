#!/usr/bin/env bash
# `vantor-cli run` of one Api answering about 100 MB of JSON, against its floor (run_large_floor:
# libcurl into one buffer sized from Content-Length plus a warm simdjson validation) and against
# `curl -o /dev/null` of the same address, alternating, from a local nginx: wall time, CPU time
# and peak memory of each. The floor's CPU leaves out the parse that warms its parser.
#
#   bench/run_large.sh [BUILD_DIR] [--mb=N] [--rounds=N] [--before=CLI]
#
# --before names another vantor-cli (an earlier build) to time in the same rounds.
#
# BUILD_DIR defaults to $VANTOR_BUILD or ./build-rel; it needs vantor-cli, make_run_workspace,
# make_bench_inputs and run_large_floor.
set -euo pipefail

build=${VANTOR_BUILD:-./build-rel}
mb=100
rounds=5
before=
for arg in "$@"; do
    case $arg in
    --mb=*) mb=${arg#--mb=} ;;
    --rounds=*) rounds=${arg#--rounds=} ;;
    --before=*) before=${arg#--before=} ;;
    -*) echo "unknown option $arg" >&2; exit 2 ;;
    *) build=$arg ;;
    esac
done
cli=$build/src/cli/vantor-cli
ws_gen=$build/bench/make_run_workspace
body_gen=$build/bench/make_bench_inputs
floor=$build/bench/run_large_floor
nginx=/usr/sbin/nginx
for bin in "$cli" "$ws_gen" "$body_gen" "$floor" "$nginx"; do
    [[ -x $bin ]] || { echo "missing $bin" >&2; exit 1; }
done

tmp=$(mktemp -d)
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

mkdir -p "$tmp/www"
"$body_gen" body "$tmp/www/data.json" "$mb"
chmod 644 "$tmp/www/data.json"
bytes=$(stat -c %s "$tmp/www/data.json")

port=
for _ in $(seq 20); do
    candidate=$((20000 + RANDOM % 40000))
    cat >"$tmp/nginx.conf" <<CONF
worker_processes 1;
pid $tmp/nginx.pid;
error_log $tmp/error.log warn;
events { worker_connections 64; }
http {
    access_log off;
    default_type application/json;
    types { application/json json; }
    client_body_temp_path $tmp/body;
    proxy_temp_path $tmp/proxy;
    server { listen 127.0.0.1:$candidate; root $tmp/www; }
}
CONF
    if "$nginx" -p "$tmp" -e "$tmp/error.log" -c "$tmp/nginx.conf" 2>>"$tmp/error.log"; then
        port=$candidate
        break
    fi
done
[[ -n $port ]] || { echo "nginx did not start" >&2; cat "$tmp/error.log" >&2; exit 1; }
for _ in $(seq 50); do [[ -s $tmp/nginx.pid ]] && break; sleep 0.1; done
nginx_pid=$(cat "$tmp/nginx.pid")
base=http://127.0.0.1:$port
"$ws_gen" "$tmp/one.vantor" "$base" 1 "$tmp/urls.txt"
url=$(head -1 "$tmp/urls.txt")
curl -sf -o /dev/null "$url" || { echo "nginx does not answer $url" >&2; exit 1; }
echo "one Api answering $bytes bytes of JSON from $base"

# Runs a command under /usr/bin/time; prints "wall cpu maxRSS_kB", cpu being user+sys or, for the
# floor, what it reports itself.
measure() {
    /usr/bin/time -f "%e %U %S %M" "$@" >/dev/null 2>"$tmp/time.err" || { cat "$tmp/time.err" >&2; exit 1; }
    local own
    own=$(awk '/^floor_cpu_s/ { print $2 }' "$tmp/time.err")
    tail -1 "$tmp/time.err" | awk -v own="$own" '{ printf "%s %.3f %s\n", $1, own != "" ? own : $2 + $3, $4 }'
}
measure "$cli" run "$tmp/one.vantor" >/dev/null  # warm-up of each
measure "$floor" "$url" >/dev/null
measure curl -sf -o /dev/null "$url" >/dev/null
printf '%-6s %7s %7s %10s   %7s %7s %10s   %7s %7s %10s\n' round run_s run_cpu run_RSS floor_s floor_cpu floor_RSS \
    curl_s curl_cpu curl_RSS
for round in $(seq 1 "$rounds"); do
    read -r vw vc vm < <(measure "$cli" run "$tmp/one.vantor")
    read -r fw fc fm < <(measure "$floor" "$url")
    read -r cw cc cm < <(measure curl -sf -o /dev/null "$url")
    printf '%-6s %7s %7s %7s kB   %7s %7s %7s kB   %7s %7s %7s kB\n' "$round" "$vw" "$vc" "$vm" "$fw" "$fc" "$fm" \
        "$cw" "$cc" "$cm"
    echo "$vw $vc $vm $fw $fc $fm $cw $cc $cm" >>"$tmp/rounds.txt"
    if [[ -n $before ]]; then
        read -r bw bc bm < <(measure "$before" run "$tmp/one.vantor")
        printf '%-6s %7s %7s %7s kB   (--before)\n' "$round" "$bw" "$bc" "$bm"
        echo "$bw $bc $bm" >>"$tmp/before.txt"
    fi
done
if [[ -n $before ]]; then
    python3 - "$tmp/before.txt" "$bytes" <<'PY'
import statistics, sys
rows = [list(map(float, line.split())) for line in open(sys.argv[1])]
b = float(sys.argv[2])
bw, bc, bm = (statistics.median(r[i] for r in rows) for i in range(3))
print(f"median --before: {bw:.2f} s (CPU {bc:.2f} s, {bm / 1024:.0f} MB = {bm * 1024 / b:.2f}x the body)")
PY
fi
python3 - "$tmp/rounds.txt" "$bytes" <<'PY'
import statistics, sys
rows = [list(map(float, line.split())) for line in open(sys.argv[1])]
b = float(sys.argv[2])
vw, vc, vm, fw, fc, fm, cw, cc, cm = (statistics.median(r[i] for r in rows) for i in range(9))
print(f"median: run {vw:.2f} s (CPU {vc:.2f} s, {vm / 1024:.0f} MB = {vm * 1024 / b:.2f}x the body); "
      f"floor {fw:.2f} s (CPU {fc:.2f} s, {fm / 1024:.0f} MB = {fm * 1024 / b:.2f}x the body); "
      f"curl {cw:.2f} s (CPU {cc:.2f} s, {cm / 1024:.0f} MB)")
print(f"ratio run/floor: CPU {vc / max(fc, 0.01):.2f}x (target at most 1.3x); "
      f"run peak memory {vm * 1024 / b:.2f}x the body (target at most 1.3x)")
print(f"ratio run/curl: wall {vw / cw:.2f}x, CPU {vc / max(cc, 0.01):.2f}x")
PY
