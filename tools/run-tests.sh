#!/usr/bin/env bash
# Every test tier: the portable core natively (with sanitizers), the fuzz
# targets over their corpora, then all Windows tests under Wine on a private
# display. Each run starts from fresh Wine prefixes; the template prefix is
# kept.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

for prefix in build/wine/prefixes/*/; do
  [ -d "$prefix" ] && WINEPREFIX="$root/$prefix" wineserver -k >/dev/null 2>&1
done
rm -rf build/wine/prefixes

# The consoles under test listen on fixed ports (classroom ports 55000 to
# 55990, a few test ports above); tests running side by side open thousands
# of outgoing connections, and the kernel must not give one of those ports
# to them as a local port. Reserved only while the tests run.
reserved=/proc/sys/net/ipv4/ip_local_reserved_ports
if [ -w "$reserved" ]; then
  previous=$(cat "$reserved")
  trap 'echo "$previous" > "$reserved"' EXIT
  echo "${previous:+$previous,}55000-56999" > "$reserved"
fi

ctest --preset native
native=$?
# The fuzz targets over their corpora; the clang build is its own preset.
cmake --preset fuzz >/dev/null && cmake --build --preset fuzz && ctest --preset fuzz
fuzz=$?
tools/with-xvfb.sh ctest --preset windows
windows=$?

# The wineservers of this run's prefixes are ours; end them.
for prefix in build/wine/prefixes/*/; do
  [ -d "$prefix" ] && WINEPREFIX="$root/$prefix" wineserver -k >/dev/null 2>&1
done
[ $native -eq 0 ] && [ $fuzz -eq 0 ] && [ $windows -eq 0 ]
