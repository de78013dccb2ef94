#!/bin/sh
# Makes the README's picture of the export's HTML page: the sample board's
# page (varnel --export html) as Debian's headless Chromium draws it.
#   tools/make_export_picture.sh [BUILD_DIR]     (default: build)
set -eu
build=$(cd "${1:-build}" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
(cd examples && CONCORD=board "$build/varnel" --export html --output "$work/callers.html")
sandbox=
[ "$(id -u)" -eq 0 ] && sandbox=--no-sandbox
chromium --headless --disable-gpu --no-first-run --disable-background-networking \
    --disable-component-update --disable-sync --user-data-dir="$work/profile" $sandbox \
    --hide-scrollbars --window-size=806,432 --screenshot="$work/shot.png" \
    "file://$work/callers.html" 2>/dev/null
mkdir -p docs
cp "$work/shot.png" docs/export-html.png
