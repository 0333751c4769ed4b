#!/usr/bin/env bash
# The game as a static web page (WebAssembly), built offline from Debian's packages.
#   scripts/web.sh            installs what is missing, builds the libraries (once, into
#                             build/web/prefix), the game, and the site in build/web/site
#   scripts/web.sh --serve    the same, then serves the site on http://127.0.0.1:${UC_WEB_PORT:-8080}/
#   scripts/web.sh --test     the same, then the tests that need no display under Node.js
#                             (preset web-node) and the browser test (tests/web)
# Emscripten's own library ports download their sources, which this machine cannot, so
# SDL2 and the rest come from Debian's source packages instead.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
mode=${1:-}
case "$mode" in "" | --serve | --test) ;; *) echo "usage: scripts/web.sh [--serve|--test]" >&2; exit 2 ;; esac

web=$root/build/web
prefix=$web/prefix
jobs=$(nproc 2>/dev/null || echo 2)
((jobs > 4)) && jobs=4
# Debian's Node.js modules (acorn, for emcc's optimizer) are not on the default path.
export NODE_PATH=/usr/share/nodejs
export EM_FROZEN_CACHE=1
export CCACHE_BASEDIR=$root CCACHE_NOHASHDIR=true

# The native tools (sprites, the font cut) plus the cross compiler and the browser.
scripts/bootstrap.sh emscripten chromium dpkg-dev python3 nodejs

# Debian's source packages, fetched once into build/sources (shared with scripts/deps.sh);
# the sources and the libraries live in the machine's cache (scripts/sources.sh).
. scripts/sources.sh
uc_cached sources web/prefix web/libbuild
mkdir -p build/sources "$prefix" "$web/libbuild"
uc_srcdir=$(readlink -f build/sources)
prefix=$(readlink -f "$prefix")
uc_lock
uc_deb_src

# One CMake library: a static one for WebAssembly, into the prefix (scripts/sources.sh).
uc_prefix=$prefix
uc_builds=$(readlink -f "$web/libbuild")
uc_configure=(emcmake cmake)
uc_who=web
cmake_lib() {
  uc_cmake_lib "$1" "$2" -DCMAKE_FIND_ROOT_PATH="$prefix" -DBUILD_SHARED_LIBS=OFF "${@:3}"
}

sdl=$(uc_fetch libsdl2 libsdl2)
freetype=$(uc_fetch freetype freetype)
ttf=$(uc_fetch libsdl2-ttf libsdl2-ttf)
image=$(uc_fetch libsdl2-image libsdl2-image)
mixer=$(uc_fetch libsdl2-mixer libsdl2-mixer)
sqlite=$(uc_fetch sqlite3 sqlite3)

cmake_lib sdl2 "$sdl" -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF -DSDL2_DISABLE_SDL2MAIN=ON
cmake_lib freetype "$freetype" -DFT_DISABLE_ZLIB=ON -DFT_DISABLE_BZIP2=ON -DFT_DISABLE_PNG=ON \
  -DFT_DISABLE_HARFBUZZ=ON -DFT_DISABLE_BROTLI=ON
cmake_lib sdl2_ttf "$ttf" -DSDL2TTF_HARFBUZZ=OFF -DSDL2TTF_VENDORED=OFF -DSDL2TTF_SAMPLES=OFF
cmake_lib sdl2_image "$image" -DSDL2IMAGE_BACKEND_STB=ON -DSDL2IMAGE_VENDORED=OFF \
  -DSDL2IMAGE_SAMPLES=OFF -DSDL2IMAGE_AVIF=OFF -DSDL2IMAGE_JXL=OFF -DSDL2IMAGE_TIF=OFF \
  -DSDL2IMAGE_WEBP=OFF -DSDL2IMAGE_JPG=OFF -DSDL2IMAGE_BMP=OFF -DSDL2IMAGE_GIF=OFF \
  -DSDL2IMAGE_LBM=OFF -DSDL2IMAGE_PCX=OFF -DSDL2IMAGE_PNM=OFF -DSDL2IMAGE_QOI=OFF \
  -DSDL2IMAGE_SVG=OFF -DSDL2IMAGE_TGA=OFF -DSDL2IMAGE_XCF=OFF -DSDL2IMAGE_XPM=OFF \
  -DSDL2IMAGE_XV=OFF
cmake_lib sdl2_mixer "$mixer" -DSDL2MIXER_VENDORED=OFF -DSDL2MIXER_SAMPLES=OFF \
  -DSDL2MIXER_CMD=OFF -DSDL2MIXER_FLAC=OFF -DSDL2MIXER_MOD=OFF -DSDL2MIXER_MP3=OFF \
  -DSDL2MIXER_MIDI=OFF -DSDL2MIXER_OPUS=OFF -DSDL2MIXER_VORBIS=OFF -DSDL2MIXER_WAVE=ON

# SQLite: the amalgamation from Debian's tree, one object, no threads (the page has none).
if ! uc_built sqlite3 "$sqlite"; then
  echo "web: building sqlite3 for WebAssembly ($(basename "$sqlite"))"
  b=$web/libbuild/sqlite3
  rm -rf "$b" && mkdir -p "$b"
  (cd "$b" && "$sqlite/configure" --disable-tcl >configure.log 2>&1 && make sqlite3.c >make.log 2>&1) ||
    { tail -30 "$b"/*.log; exit 1; }
  emcc -O2 -c "$b/sqlite3.c" -o "$b/sqlite3.o" -DSQLITE_THREADSAFE=0 -DSQLITE_OMIT_LOAD_EXTENSION
  mkdir -p "$prefix/lib" "$prefix/include"
  rm -f "$prefix/lib/libsqlite3.a"
  emar rcs "$prefix/lib/libsqlite3.a" "$b/sqlite3.o"
  cp "$b/sqlite3.h" "$b/sqlite3ext.h" "$prefix/include/"
  basename "$sqlite" >"$prefix/.built-sqlite3"
fi

# nlohmann-json and CLI11 are header-only: the cross build sees Debian's copies through
# the prefix.
if [[ ! -f "$prefix/share/cmake/nlohmann_json/nlohmann_jsonConfig.cmake" ]]; then
  mkdir -p "$prefix/include" "$prefix/share/cmake"
  cp -r /usr/include/nlohmann "$prefix/include/"
  cp -r /usr/share/cmake/nlohmann_json "$prefix/share/cmake/"
fi
if [[ ! -f "$prefix/share/cmake/CLI11/CLI11Config.cmake" ]]; then
  mkdir -p "$prefix/include" "$prefix/share/cmake"
  cp -r /usr/include/CLI "$prefix/include/"
  cp -r /usr/share/cmake/CLI11 "$prefix/share/cmake/"
fi

uc_unlock

# The game, with the web preset (CMakePresets.json holds its settings).
cmake --preset web >"$web/configure.log" 2>&1 || { tail -40 "$web/configure.log"; exit 1; }
cmake --build --preset web -j "$jobs"

site=$web/site
rm -rf "$site" && mkdir -p "$site"
out=$web/game/src/app
cp "$out/undercover.html" "$site/index.html"
cp "$out/undercover.js" "$out/undercover.wasm" "$out/undercover.data" "$site/"
cp web/glue.js web/sw.js web/a11y.js "$site/"
echo "web: site in ${site#$root/}:"
total=0
for f in "$site"/*; do
  raw=$(stat -c %s "$f")
  gz=$(gzip -9 -c "$f" | wc -c)
  total=$((total + gz))
  printf '  %-16s %8d bytes, %8d gzip\n' "$(basename "$f")" "$raw" "$gz"
done
printf '  %-16s %8s        %8d gzip\n' total "" "$total"

case "$mode" in
  --serve)
    port=${UC_WEB_PORT:-8080}
    echo "web: serving on http://127.0.0.1:$port/ (Ctrl-C stops)"
    exec python3 -m http.server --bind 127.0.0.1 --directory "$site" "$port"
    ;;
  --test)
    # Under Node.js a process cannot fork or start threads, and every process has the
    # same id: the preset leaves out the tests that need those and runs one at a time.
    cmake --preset web-node >"$web/configure-node.log" 2>&1 || { tail -40 "$web/configure-node.log"; exit 1; }
    cmake --build --preset web-node -j "$jobs"
    ctest --preset web-node
    exec tests/web/run.sh "$site"
    ;;
esac
