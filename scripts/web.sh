#!/usr/bin/env bash
# The game as a static web page (WebAssembly), built offline from Debian's packages.
#   scripts/web.sh            installs what is missing, builds the libraries (once, into
#                             build/web/prefix), the game, and the site in build/web/site
#   scripts/web.sh --serve    the same, then serves the site on http://127.0.0.1:${UC_WEB_PORT:-8080}/
#   scripts/web.sh --test     the same, then the tests that need no display under Node.js
#                             (preset web-node) and the browser test (tests/web)
#   scripts/web.sh --bench    the same build, then the site's figures on a phone's network
#                             profile and a still page's main thread (tests/web/bench.mjs)
# Emscripten's own library ports download their sources, which this machine cannot, so
# SDL2 and the rest come from Debian's source packages instead.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
mode=${1:-}
case "$mode" in "" | --serve | --test | --bench) ;; *) echo "usage: scripts/web.sh [--serve|--test|--bench]" >&2; exit 2 ;; esac

web=$root/build/web
prefix=$web/prefix
jobs=$(nproc 2>/dev/null || echo 2)
((jobs > 4)) && jobs=4
# Debian's Node.js modules (acorn, for emcc's optimizer) are not on the default path.
export NODE_PATH=/usr/share/nodejs
export CCACHE_BASEDIR=$root CCACHE_NOHASHDIR=true

# The native tools (sprites, the font cut) plus the cross compiler, the browser and
# optipng (the site's sprites, cmake/Sprites.cmake).
scripts/bootstrap.sh emscripten chromium dpkg-dev python3 nodejs brotli optipng

# Debian's source packages, fetched once into build/sources (shared with scripts/deps.sh);
# the sources and the libraries live in the machine's cache (scripts/sources.sh).
. scripts/sources.sh
uc_cached sources web/prefix web/libbuild web/emcache
mkdir -p build/sources "$prefix" "$web/libbuild" "$web/emcache"
uc_srcdir=$(readlink -f build/sources)
prefix=$(readlink -f "$prefix")
uc_lock
uc_deb_src

# Emscripten's system libraries, in a cache of our own over Debian's prebuilt one (links
# to its files): emcc builds there, once, the few the site's game needs that Debian does
# not ship (those for WebAssembly's own exceptions, cmake/Web.cmake).
emcache=$(readlink -f "$web/emcache")
emcc_version=$(emcc --version | head -1)
if [[ "$(cat "$emcache/.from" 2>/dev/null)" != "$emcc_version" ]]; then
  echo "web: making emscripten's library cache in $emcache"
  find "$emcache" -mindepth 1 -delete
  cp -as /usr/share/emscripten/cache/. "$emcache/"
  echo "$emcc_version" >"$emcache/.from"
fi
export EM_CACHE=$emcache

# One CMake library: a static one for WebAssembly, into the prefix (scripts/sources.sh).
uc_prefix=$prefix
uc_builds=$(readlink -f "$web/libbuild")
uc_configure=(emcmake cmake)
uc_who=web
cmake_lib() {
  uc_cmake_lib "$1" "$2" -DCMAKE_FIND_ROOT_PATH="$prefix" -DBUILD_SHARED_LIBS=OFF "${@:3}"
}

# The libraries are built for size; SDL without the subsystems the game does not use.
# A prefix built with other settings is built again.
flavour="small-3"
if [[ "$(cat "$prefix/.flavour" 2>/dev/null)" != "$flavour" ]]; then
  echo "web: the library prefix was built with other settings; building it again"
  # Their contents only: both may be links into the machine's cache.
  find "$prefix" "$(readlink -f "$web/libbuild")" -mindepth 1 -delete
fi
echo "$flavour" >"$prefix/.flavour"
small=(-DCMAKE_C_FLAGS_RELEASE="-Oz -DNDEBUG" -DCMAKE_CXX_FLAGS_RELEASE="-Oz -DNDEBUG")
sdl=$(uc_fetch libsdl2 libsdl2)
mixer=$(uc_fetch libsdl2-mixer libsdl2-mixer)
sqlite=$(uc_fetch sqlite3 sqlite3)

cmake_lib sdl2 "$sdl" "${small[@]}" -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF \
  -DSDL2_DISABLE_SDL2MAIN=ON -DSDL_JOYSTICK=OFF -DSDL_HAPTIC=OFF -DSDL_HIDAPI=OFF -DSDL_SENSOR=OFF \
  -DSDL_POWER=OFF -DSDL_FILESYSTEM=OFF -DSDL_LOCALE=OFF -DSDL_MISC=OFF -DSDL_LOADSO=OFF \
  -DSDL_SYSTEM_ICONV=OFF -DCMAKE_C_FLAGS="-DSDL_LEAN_AND_MEAN=1"
# No FreeType, SDL_ttf or SDL_image: the browser draws the text and decodes the sprites
# (src/engine/sdl/web_text.cpp, web_sprites.cpp).
cmake_lib sdl2_mixer "$mixer" "${small[@]}" -DSDL2MIXER_VENDORED=OFF -DSDL2MIXER_SAMPLES=OFF \
  -DSDL2MIXER_CMD=OFF -DSDL2MIXER_FLAC=OFF -DSDL2MIXER_MOD=OFF -DSDL2MIXER_MP3=OFF \
  -DSDL2MIXER_MIDI=OFF -DSDL2MIXER_OPUS=OFF -DSDL2MIXER_VORBIS=OFF -DSDL2MIXER_WAVE=ON

# SQLite: the amalgamation from Debian's tree, one object, no threads (the page has none),
# without the SQL features the save store never uses. The omissions go to configure too,
# so the amalgamation's parser is made without them.
sqlite_omit=(-DSQLITE_OMIT_ANALYZE -DSQLITE_OMIT_AUTHORIZATION
  -DSQLITE_OMIT_AUTOINCREMENT -DSQLITE_OMIT_AUTOVACUUM
  -DSQLITE_OMIT_COMPILEOPTION_DIAGS -DSQLITE_OMIT_COMPLETE
  -DSQLITE_OMIT_DATETIME_FUNCS -DSQLITE_OMIT_DECLTYPE -DSQLITE_OMIT_DEPRECATED
  -DSQLITE_OMIT_EXPLAIN -DSQLITE_OMIT_FOREIGN_KEY -DSQLITE_OMIT_GENERATED_COLUMNS
  -DSQLITE_OMIT_GET_TABLE -DSQLITE_OMIT_INCRBLOB -DSQLITE_OMIT_JSON -DSQLITE_OMIT_LOAD_EXTENSION
  -DSQLITE_OMIT_LOCALTIME -DSQLITE_OMIT_PROGRESS_CALLBACK -DSQLITE_OMIT_REINDEX
  -DSQLITE_OMIT_SHARED_CACHE -DSQLITE_OMIT_TCL_VARIABLE -DSQLITE_OMIT_TRACE
  -DSQLITE_OMIT_UTF16 -DSQLITE_OMIT_VIEW -DSQLITE_OMIT_VIRTUALTABLE
  -DSQLITE_OMIT_WINDOWFUNC -DSQLITE_OMIT_XFER_OPT)
if ! uc_built sqlite3 "$sqlite"; then
  echo "web: building sqlite3 for WebAssembly ($(basename "$sqlite"))"
  b=$web/libbuild/sqlite3
  rm -rf "$b" && mkdir -p "$b"
  (cd "$b" && "$sqlite/configure" --disable-tcl --disable-math CFLAGS="-O2 ${sqlite_omit[*]}" \
     >configure.log 2>&1 && make sqlite3.c >make.log 2>&1) ||
    { tail -30 "$b"/*.log; exit 1; }
  emcc -Oz -c "$b/sqlite3.c" -o "$b/sqlite3.o" -DSQLITE_THREADSAFE=0 -DSQLITE_DEFAULT_MEMSTATUS=0 \
    "${sqlite_omit[@]}"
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

# The site around the game: the page with its glue, the offline worker with its
# precache list, the manifest and icons, and every file also gzip and Brotli compressed.
site=$web/site
python3 web/make_site.py "$web/game/src/app" "$site"

case "$mode" in
  --serve)
    port=${UC_WEB_PORT:-8080}
    echo "web: serving on http://127.0.0.1:$port/ (Ctrl-C stops)"
    exec python3 web/serve.py "$site" "$port"
    ;;
  --test)
    # Under Node.js a process cannot fork or start threads, and every process has the
    # same id: the preset leaves out the tests that need those and runs one at a time.
    cmake --preset web-node >"$web/configure-node.log" 2>&1 || { tail -40 "$web/configure-node.log"; exit 1; }
    cmake --build --preset web-node -j "$jobs"
    ctest --preset web-node
    exec tests/web/run.sh "$site"
    ;;
  --bench)
    exec tests/web/run.sh --bench "$site"
    ;;
esac
