#!/bin/sh
# Turns the readable code templates into the resources the binaries embed: the same text as
# UTF-16LE with a byte order mark, the encoding the export reads its templates in.
# Edit a template here (NAME.txt), then run this script and commit both files.
set -eu
here="$(cd "$(dirname "$0")" && pwd)"
files="$(cd "$here/../files" && pwd)"
for src in "$here"/*.txt; do
  name="$(basename "$src" .txt)"
  out="$files/$name.strings"
  tmp="$out.tmp.$$"
  printf '\377\376' > "$tmp"
  iconv -f UTF-8 -t UTF-16LE "$src" >> "$tmp"
  mv "$tmp" "$out"
  echo "wrote $out"
done
