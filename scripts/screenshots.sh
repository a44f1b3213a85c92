#!/usr/bin/env bash
# Renders the main window with the example project offscreen at a fixed size into
# docs/screenshot-*.png (shown in the README). Rerun it whenever the window changes.
# Usage: bash scripts/screenshots.sh [build-dir]
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$here/build}"

cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --parallel --target vantor-screenshots
mkdir -p "$here/docs"
# Settings and the single-instance socket of a throw-away home, so the user's own are untouched.
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
HOME="$scratch" XDG_CONFIG_HOME="$scratch/config" XDG_RUNTIME_DIR="$scratch" QT_QPA_PLATFORM=offscreen \
  "$build/tools/vantor-screenshots" "$here/docs"
