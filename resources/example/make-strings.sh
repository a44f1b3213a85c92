#!/bin/sh
# Turns the readable example project into the resource the binaries embed: the same JSON as
# UTF-16LE with a byte order mark, the encoding the application reads its templates in.
# Edit HelloworldProject.json, then run this script and commit both files.
set -eu
here="$(cd "$(dirname "$0")" && pwd)"
src="$here/HelloworldProject.json"
out="$(cd "$here/../files" && pwd)/HelloworldProjectTemplate.strings"
tmp="$out.tmp.$$"
trap 'rm -f "$tmp"' EXIT
printf '\377\376' > "$tmp"
iconv -f UTF-8 -t UTF-16LE "$src" >> "$tmp"
mv "$tmp" "$out"
trap - EXIT
echo "wrote $out"
