#!/usr/bin/env bash
# Saves an X display (or a part of it) as a PNG.
# Usage: tools/screenshot.sh [-d DISPLAY] OUT.png [WIDTHxHEIGHT+X+Y]
# The display defaults to $DISPLAY; the folder of OUT.png is created.
set -euo pipefail
display=${DISPLAY:-}
if [ "${1:-}" = "-d" ]; then display=$2; shift 2; fi
[ $# -ge 1 ] && [ $# -le 2 ] || { echo "usage: $0 [-d DISPLAY] OUT.png [WxH+X+Y]" >&2; exit 2; }
[ -n "$display" ] || { echo "screenshot: no display (set DISPLAY or pass -d)" >&2; exit 2; }
out=$1
crop=()
if [ $# -eq 2 ]; then crop=(-crop "$2" +repage); fi
mkdir -p "$(dirname "$out")"
# Into a temporary file first, so a failed capture leaves no broken PNG.
tmp="$out.tmp.$$"
trap 'rm -f "$tmp"' EXIT
# One GetImage of the root window: the pixels that are on the screen. Not
# xwd -root (nor import -descend, nor convert x:root): when windows use
# different colormaps, as Wine's windows do, those read each window on its
# own, and a window that lies wholly inside another window of the same
# process is read from the window beneath it, where it comes out black.
DISPLAY=$display import -silent -window root +descend miff:- | convert miff:- "${crop[@]}" "png:$tmp"
mv "$tmp" "$out"
echo "$out"
