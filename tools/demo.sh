#!/usr/bin/env bash
# The teacher console under Wine. With a display it runs until its window is
# closed; without one it runs on a private virtual display for about 20
# seconds and leaves screenshots in build/artifacts/.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
console=$root/build/windows/teacher/velmorateacher.exe
[ -f "$console" ] || { echo "demo: $console is missing; run make demo" >&2; exit 1; }
if [ -n "${DISPLAY:-}" ]; then
  exec env VELMORA_TEST_GROUP=demo "$root/tools/wine-run" "$console"
fi
exec python3 "$root/tools/demo.py"
