#!/bin/sh
# Makes the README's pictures from the program's real output: the screens are
# drawn on the test doubles with sample callers (varnel-picture-samples) and
# the caller's stream of each is rendered by varnel-picture.
#   tools/make_pictures.sh [BUILD_DIR]     (default: build)
set -eu
build=${1:-build}
streams=$(mktemp -d)
trap 'rm -rf "$streams"' EXIT
"$build/tools/varnel-picture-samples" "$streams"
mkdir -p docs
for name in title banner-window banner-spinner banner-shimmer banner-slam closing; do
    "$build/tools/varnel-picture" "$streams/$name.ans" "docs/$name.png"
done
# The sysop's side of the title screen must be the same picture.
"$build/tools/varnel-picture" --bin "$streams/title-local.bin" "$streams/title-local.png"
cmp -s "$streams/title-local.png" docs/title.png || { echo "the local screen differs from the caller's" >&2; exit 1; }
