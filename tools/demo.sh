#!/usr/bin/env bash
# The teacher console under Wine with a simulated classroom. With a display
# it runs until the console's window is closed; without one it runs on a
# private virtual display for about 20 seconds and leaves screenshots in
# build/artifacts/.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
for program in build/windows/teacher/velmorateacher.exe build/native/agent/velmora-agent; do
  [ -f "$root/$program" ] || { echo "demo: $program is missing; run make demo" >&2; exit 1; }
done
if [ -n "${DISPLAY:-}" ]; then
  exec python3 "$root/tools/demo.py" --interactive
fi
exec python3 "$root/tools/demo.py"
