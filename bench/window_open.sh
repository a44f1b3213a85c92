#!/usr/bin/env bash
# How fast the window is up: `vantor` opening a workspace that holds one 100 MB JSON response,
# and `vantor` with nothing to open, against a bare Qt Widgets window (bare_window), side by side
# with hyperfine. Each program leaves as soon as its window is shown (VANTOR_QUIT_WHEN_SHOWN), so
# the figure is the time to the window, not to the end of the workspace's reading, which goes on
# behind it. Offscreen, in a scratch home, so the user's settings are untouched.
#
#   bench/window_open.sh [BUILD_DIR] [--mb=N]
#
# BUILD_DIR defaults to $VANTOR_BUILD or ./build-rel (a build with Qt: vantor, vantor-cli and
# bare_window). The workspace is made by importing a generated HAR recording with vantor-cli.
set -euo pipefail

build=${VANTOR_BUILD:-./build-rel}
mb=100
for arg in "$@"; do
    case $arg in
    --mb=*) mb=${arg#--mb=} ;;
    -*) echo "unknown option $arg" >&2; exit 2 ;;
    *) build=$arg ;;
    esac
done
app=$build/src/gui/vantor
cli=$build/src/cli/vantor-cli
bare=$build/bench/bare_window
for b in "$app" "$cli" "$bare"; do
    [[ -x $b ]] || { echo "missing $b (build vantor, vantor-cli and bare_window)" >&2; exit 1; }
done
command -v hyperfine >/dev/null || { echo "hyperfine is needed (bash scripts/setup.sh)" >&2; exit 1; }

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
python3 - "$tmp/big.har" "$mb" <<'PY'
import json, sys
path, mb = sys.argv[1], int(sys.argv[2])
rows, size, i = [], 0, 0
while size < mb << 20:
    row = json.dumps({"id": i, "name": f"user{i}", "email": f"u{i}@example.com", "score": i % 977 / 7,
                      "tags": ["a", "b"], "active": i % 2 == 0, "address": {"city": "Town", "zip": f"{i % 99999:05d}"}})
    rows.append(row)
    size += len(row) + 1
    i += 1
body = '{"users":[' + ",".join(rows) + "]}"
entry = {"startedDateTime": "2026-01-01T00:00:00Z", "time": 100,
         "request": {"method": "GET", "url": "http://127.0.0.1:9/users", "httpVersion": "HTTP/1.1",
                     "headers": [], "queryString": [], "cookies": [], "headersSize": -1, "bodySize": 0},
         "response": {"status": 200, "statusText": "OK", "httpVersion": "HTTP/1.1",
                      "headers": [{"name": "Content-Type", "value": "application/json"}], "cookies": [],
                      "content": {"size": len(body), "mimeType": "application/json", "text": body},
                      "redirectURL": "", "headersSize": -1, "bodySize": len(body)},
         "cache": {}, "timings": {"send": 0, "wait": 100, "receive": 0}}
json.dump({"log": {"version": "1.2", "creator": {"name": "bench", "version": "1"}, "entries": [entry]}},
          open(path, "w"))
PY
"$cli" import "$tmp/big.har" --into "$tmp/big.vantor" >/dev/null
echo "workspace: $(du -h "$tmp/big.vantor" | cut -f1) on disk, one response of about $mb MB"

mkdir -p "$tmp/home" "$tmp/run"
chmod 700 "$tmp/run"
export HOME="$tmp/home" XDG_CONFIG_HOME="$tmp/home/config" XDG_RUNTIME_DIR="$tmp/run"
export QT_QPA_PLATFORM=offscreen VANTOR_QUIT_WHEN_SHOWN=1
hyperfine --warmup 2 --runs 15 -N \
    -n "bare Qt window" "$bare" \
    -n "vantor, nothing to open" "$app" \
    -n "vantor, $mb MB workspace" "$app $tmp/big.vantor"
