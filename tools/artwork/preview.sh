#!/usr/bin/env bash
# Builds the artwork into a scratch folder (or takes an existing artwork
# folder as $1) and assembles one enlarged contact sheet of every picture:
#   tools/artwork/preview.sh [ARTWORK_DIR] [OUT.png]
# Default output: build/artifacts/artwork-preview.png
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
out=${2:-$root/build/artifacts/artwork-preview.png}
mkdir -p "$(dirname "$out")"
if [ $# -ge 1 ] && [ -n "$1" ]; then
  art=$1
else
  art=$root/build/artwork-preview
  python3 "$here/make_artwork.py" --out "$art"
fi
python3 "$here/preview.py" "$art" "$out"
echo "artwork preview: $out"
