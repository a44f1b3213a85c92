#!/usr/bin/env bash
# Renders the main window with the example project offscreen into docs/screenshot-*.png (shown
# in the README): its views at 1280x800, and the whole window at 1000x700, 1280x800 and
# 1920x1080 (screenshot-size-*.png). Rerun it whenever the window changes.
# Usage: bash scripts/screenshots.sh [build-dir]    (JOBS=n limits the build's parallel jobs)
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$here/build}"

cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --parallel ${JOBS:-} --target vantor-screenshots
mkdir -p "$here/docs"
# Settings and the single-instance socket of a throw-away home, so the user's own are untouched.
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
HOME="$scratch" XDG_CONFIG_HOME="$scratch/config" XDG_RUNTIME_DIR="$scratch" QT_QPA_PLATFORM=offscreen \
  "$build/tools/vantor-screenshots" "$here/docs"
