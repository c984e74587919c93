#!/usr/bin/env bash
# Installs every tool and library the build and the tests need on a fresh
# Debian 12 machine, and cross-builds libjpeg-turbo for Windows once.
# Idempotent: a second run does nothing but check.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
deps="$here/build/deps"
stamp="$deps/.bootstrap-v2"

packages=(
  cmake ninja-build make g++ git pkg-config clang-14 libclang-rt-14-dev
  g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
  wine wine64 xvfb x11-apps x11-utils imagemagick
  nasm googletest libjpeg62-turbo-dev dpkg-dev
  tango-icon-theme librsvg2-bin fonts-dejavu-core fonts-wine
  iproute2 liblnk-utils python3
)

as_root() { if [ "$(id -u)" = 0 ]; then "$@"; else sudo "$@"; fi; }

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "bootstrap: installing ${missing[*]}"
  as_root apt-get update -qq
  DEBIAN_FRONTEND=noninteractive as_root apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# libjpeg-turbo for Windows, from Debian's own source package (never vendored).
jpeg_prefix="$deps/jpeg-mingw"
if [ ! -f "$jpeg_prefix/lib/libjpeg.a" ] || [ ! -f "$stamp" ]; then
  if ! grep -rqs 'deb-src' /etc/apt/sources.list.d/ /etc/apt/sources.list; then
    echo "bootstrap: enabling Debian source packages"
    as_root sed -i 's/^Types: deb$/Types: deb deb-src/' /etc/apt/sources.list.d/debian.sources
    as_root apt-get update -qq
  fi
  mkdir -p "$deps/src"
  ( cd "$deps/src"
    if ! ls -d libjpeg-turbo-*/ >/dev/null 2>&1; then
      apt-get source -qq libjpeg-turbo >/dev/null 2>&1 || apt-get source -qq --download-only libjpeg-turbo
      if ! ls -d libjpeg-turbo-*/ >/dev/null 2>&1; then
        tar xf libjpeg-turbo_*.orig.tar.gz
      fi
    fi )
  src=$(ls -d "$deps"/src/libjpeg-turbo-*/ | head -n1)
  rm -rf "$deps/jpeg-build" "$jpeg_prefix"
  # Without the TurboJPEG API (nothing here uses it) the library keeps its
  # SIMD choice in a plain static instead of thread-local storage, which
  # MinGW emulates with a lock and a TLS lookup on every 8x8 block decoded.
  cmake -S "$src" -B "$deps/jpeg-build" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$here/cmake/mingw-w64.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DENABLE_SHARED=OFF -DENABLE_STATIC=ON \
    -DWITH_TURBOJPEG=OFF -DWITH_JAVA=OFF -DREQUIRE_SIMD=ON \
    -DCMAKE_INSTALL_PREFIX="$jpeg_prefix" >/dev/null
  cmake --build "$deps/jpeg-build" >/dev/null
  cmake --install "$deps/jpeg-build" >/dev/null
  touch "$stamp"
fi
echo "bootstrap: ready"
