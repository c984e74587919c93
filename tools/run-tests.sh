#!/usr/bin/env bash
# Every test tier: the portable core natively (with sanitizers), then all
# Windows tests under Wine on a private display. Each run starts from fresh
# Wine prefixes; the template prefix is kept.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

for prefix in build/wine/prefixes/*/; do
  [ -d "$prefix" ] && WINEPREFIX="$root/$prefix" wineserver -k >/dev/null 2>&1
done
rm -rf build/wine/prefixes

ctest --preset native
native=$?
tools/with-xvfb.sh ctest --preset windows
windows=$?

# The wineservers of this run's prefixes are ours; end them.
for prefix in build/wine/prefixes/*/; do
  [ -d "$prefix" ] && WINEPREFIX="$root/$prefix" wineserver -k >/dev/null 2>&1
done
[ $native -eq 0 ] && [ $windows -eq 0 ]
