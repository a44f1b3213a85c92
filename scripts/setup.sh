#!/usr/bin/env bash
# Installs everything Vantor needs to build, run, test and benchmark on Debian 12.
# Run as root (or with sudo). Safe to run again: packages already present are left alone.
set -euo pipefail

packages=(
  # build
  build-essential cmake ninja-build pkg-config git clang clang-format libclang-rt-14-dev
  # core libraries
  libcurl4-openssl-dev libssl-dev zlib1g-dev libminizip-dev libsimdjson-dev rapidjson-dev
  libplist-dev libcli11-dev libutf8proc-dev libsecret-1-dev libyaml-dev
  # GUI
  qt6-base-dev qt6-base-dev-tools qt6-svg-dev qt6-qpa-plugins libgl1-mesa-dev
  xvfb xauth fonts-dejavu-core
  # tests
  libgtest-dev libgmock-dev libcpp-httplib-dev openssl ca-certificates
  # the keyring test: a private session bus with a Secret Service in it
  dbus dbus-x11 gnome-keyring
  # export compile checks
  default-jdk-headless libhttpclient-java libhttpmime-java libhttpcore-java
  gobjc gnustep-make libgnustep-base-dev
  # benchmarks
  libbenchmark-dev hyperfine nginx-light curl time python3-yaml
  # the Debian package: its icons and dependencies, and the checks the distribution runs on it
  dpkg-dev librsvg2-bin lintian appstream desktop-file-utils man-db file
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ "${#missing[@]}" -gt 0 ]; then
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update
  $SUDO apt-get install -y --no-install-recommends "${missing[@]}"
fi
