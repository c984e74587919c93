#!/usr/bin/env bash
# dist/ holds exactly what a school's admin copies to install from.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build/windows
files=(setup/setup.exe setup/setup.enu setup/setup.csy
       teacher/velmorateacher.exe teacher/velmorateacher.enu teacher/velmorateacher.csy)
rm -rf "$root/dist"
mkdir -p "$root/dist"
for file in "${files[@]}"; do
  cp "$build/$file" "$root/dist/"
done
echo "dist: $(cd "$root/dist" && ls | tr '\n' ' ')"
