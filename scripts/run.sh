#!/usr/bin/env bash
# Installs what is needed (Debian 12), builds Vantor and starts it. Extra arguments go to the
# application (e.g. a workspace file to open).
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="$here/build"

bash "$here/scripts/setup.sh"

cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$build" --parallel --target vantor vantor-cli
exec "$build/src/gui/vantor" "$@"
