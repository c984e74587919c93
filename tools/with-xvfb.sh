#!/usr/bin/env bash
# Runs a command with DISPLAY set to a private Xvfb server that is started
# for it and stopped afterwards (by its own process id).
# Usage: tools/with-xvfb.sh [-s WIDTHxHEIGHT] command args...
set -euo pipefail
size=1280x800
if [ "${1:-}" = "-s" ]; then size=$2; shift 2; fi
display=
for n in $(seq 90 190); do
  if [ ! -e "/tmp/.X$n-lock" ] && [ ! -e "/tmp/.X11-unix/X$n" ]; then display=$n; break; fi
done
[ -n "$display" ] || { echo "with-xvfb: no free display number" >&2; exit 1; }
Xvfb ":$display" -screen 0 "${size}x24" -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
trap 'kill "$xvfb_pid" 2>/dev/null; wait "$xvfb_pid" 2>/dev/null || true' EXIT
for _ in $(seq 1 100); do
  [ -e "/tmp/.X11-unix/X$display" ] && break
  sleep 0.05
done
export DISPLAY=":$display"
"$@"
