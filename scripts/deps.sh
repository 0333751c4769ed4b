#!/usr/bin/env bash
# Builds, once, the two libraries the native game takes from Debian's sources rather
# than its binary packages, into build/deps/prefix (the presets look there first):
#   SDL2       with its display and sound back ends loaded when first used, as SDL
#              ships by default; Debian links them all in, so every start of the game,
#              headless too, loaded 46 more libraries (about 8 ms and 3.6 MB)
#   SDL2_image PNG only (libpng), the one format the game reads and writes
# A second run finds the stamps and does nothing; the prefix is in the machine's cache
# (scripts/sources.sh), so a fresh clone finds it built too. Without the prefix the build falls
# back to Debian's libraries and the game works the same, only starts slower.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
uc_configure=(cmake)
uc_who=deps
jobs=$(nproc 2>/dev/null || echo 2)
. scripts/sources.sh
# Built once per machine: build/deps and build/sources link into its cache.
uc_cached sources deps
mkdir -p build/sources build/deps
uc_srcdir=$(readlink -f build/sources)
uc_prefix=$(readlink -f build/deps)/prefix
uc_builds=$(readlink -f build/deps)/build

done_already() {
  uc_built sdl2 "$(uc_source_dir libsdl2)" && uc_built sdl2_image "$(uc_source_dir libsdl2-image)"
}
done_already && exit 0
uc_lock
done_already && exit 0
uc_deb_src
sdl=$(uc_fetch libsdl2 libsdl2)
image=$(uc_fetch libsdl2-image libsdl2-image)
uc_cmake_lib sdl2 "$sdl" -DCMAKE_INSTALL_LIBDIR=lib -DSDL_SHARED=ON -DSDL_STATIC=OFF -DSDL_TEST=OFF
uc_cmake_lib sdl2_image "$image" -DCMAKE_INSTALL_LIBDIR=lib -DBUILD_SHARED_LIBS=ON \
  -DSDL2IMAGE_BACKEND_STB=OFF -DSDL2IMAGE_VENDORED=OFF -DSDL2IMAGE_DEPS_SHARED=OFF -DSDL2IMAGE_SAMPLES=OFF \
  -DSDL2IMAGE_PNG=ON -DSDL2IMAGE_AVIF=OFF -DSDL2IMAGE_JXL=OFF -DSDL2IMAGE_TIF=OFF \
  -DSDL2IMAGE_WEBP=OFF -DSDL2IMAGE_JPG=OFF -DSDL2IMAGE_BMP=OFF -DSDL2IMAGE_GIF=OFF \
  -DSDL2IMAGE_LBM=OFF -DSDL2IMAGE_PCX=OFF -DSDL2IMAGE_PNM=OFF -DSDL2IMAGE_QOI=OFF \
  -DSDL2IMAGE_SVG=OFF -DSDL2IMAGE_TGA=OFF -DSDL2IMAGE_XCF=OFF -DSDL2IMAGE_XPM=OFF \
  -DSDL2IMAGE_XV=OFF
