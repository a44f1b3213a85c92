#!/bin/sh
# Runs a test binary in a session bus of its own with a fresh, unlocked GNOME keyring in it: the
# keyring tests talk to a real Secret Service and never to the user's own keyring.
#
#   sh tests/keyring/run-in-keyring-session.sh build/tests/vantor_keyring_tests [gtest options]
#
# Exits 77 (ctest's "skipped") when the keyring daemon or dbus-run-session is not installed.
set -eu

for tool in dbus-run-session gnome-keyring-daemon; do
    if ! command -v "$tool" >/dev/null 2>&1; then
        echo "SKIPPED: $tool is not installed (bash scripts/setup.sh installs it); the keyring tests need it"
        exit 77
    fi
done

home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
# The keyring files, the daemon's sockets and anything else it writes go to the temporary home.
export HOME="$home" XDG_DATA_HOME="$home/data" XDG_CONFIG_HOME="$home/config" XDG_CACHE_HOME="$home/cache"
export XDG_RUNTIME_DIR="$home/run"
mkdir -p "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
unset DISPLAY WAYLAND_DISPLAY DBUS_SESSION_BUS_ADDRESS GNOME_KEYRING_CONTROL
export VANTOR_KEYRING_SESSION=1

# The password only unlocks the throw-away keyring made in the temporary home.
dbus-run-session -- sh -c 'printf pw | gnome-keyring-daemon --unlock --components=secrets >/dev/null; exec "$@"' \
    sh "$@"
