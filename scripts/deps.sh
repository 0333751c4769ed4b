#!/usr/bin/env bash
# Builds, once, the two libraries the native game takes from Debian's sources rather
# than its binary packages, into build/deps/prefix (the presets look there first):
#   SDL2       with its display and sound back ends loaded when first used, as SDL
#              ships by default; Debian links them all in, so every start of the game,
#              headless too, loaded 46 more libraries (about 8 ms and 3.6 MB)
#   SDL2_image PNG only (libpng), the one format the game reads and writes
# A second run finds the stamps and does nothing. Without the prefix the build falls
# back to Debian's libraries and the game works the same, only starts slower.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
deps=$root/build/deps
prefix=$deps/prefix
uc_srcdir=$root/build/sources
jobs=$(nproc 2>/dev/null || echo 2)
. scripts/sources.sh

stamp_ok() { [[ -f "$prefix/.built-$1" && "$(cat "$prefix/.built-$1")" == "$(basename "$2")" ]]; }

lib() {
  local name=$1 dir=$2
  shift 2
  stamp_ok "$name" "$dir" && return 0
  echo "deps: building $name ($(basename "$dir")) into ${prefix#$root/}"
  rm -rf "$deps/build/$name"
  mkdir -p "$deps/build"
  cmake -S "$dir" -B "$deps/build/$name" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_INSTALL_LIBDIR=lib \
    "$@" >"$deps/build/$name.log" 2>&1 || { tail -30 "$deps/build/$name.log"; exit 1; }
  cmake --build "$deps/build/$name" -j "$jobs" >>"$deps/build/$name.log" 2>&1 &&
    cmake --install "$deps/build/$name" >>"$deps/build/$name.log" 2>&1 ||
    { tail -30 "$deps/build/$name.log"; exit 1; }
  basename "$dir" >"$prefix/.built-$name"
}

have() {
  local sdl image
  sdl=$(find "$uc_srcdir" -maxdepth 1 -mindepth 1 -type d -name "libsdl2-[0-9]*" 2>/dev/null | head -1)
  image=$(find "$uc_srcdir" -maxdepth 1 -mindepth 1 -type d -name "libsdl2-image-[0-9]*" 2>/dev/null | head -1)
  [[ -n "$sdl" && -n "$image" ]] && stamp_ok sdl2 "$sdl" && stamp_ok sdl2_image "$image"
}
have && exit 0

uc_deb_src
mkdir -p "$prefix"
sdl=$(uc_fetch libsdl2 libsdl2)
image=$(uc_fetch libsdl2-image libsdl2-image)
lib sdl2 "$sdl" -DSDL_SHARED=ON -DSDL_STATIC=OFF -DSDL_TEST=OFF
lib sdl2_image "$image" -DBUILD_SHARED_LIBS=ON -DSDL2IMAGE_BACKEND_STB=OFF \
  -DSDL2IMAGE_VENDORED=OFF -DSDL2IMAGE_DEPS_SHARED=OFF -DSDL2IMAGE_SAMPLES=OFF \
  -DSDL2IMAGE_PNG=ON -DSDL2IMAGE_AVIF=OFF -DSDL2IMAGE_JXL=OFF -DSDL2IMAGE_TIF=OFF \
  -DSDL2IMAGE_WEBP=OFF -DSDL2IMAGE_JPG=OFF -DSDL2IMAGE_BMP=OFF -DSDL2IMAGE_GIF=OFF \
  -DSDL2IMAGE_LBM=OFF -DSDL2IMAGE_PCX=OFF -DSDL2IMAGE_PNM=OFF -DSDL2IMAGE_QOI=OFF \
  -DSDL2IMAGE_SVG=OFF -DSDL2IMAGE_TGA=OFF -DSDL2IMAGE_XCF=OFF -DSDL2IMAGE_XPM=OFF \
  -DSDL2IMAGE_XV=OFF
