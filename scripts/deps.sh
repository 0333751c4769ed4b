#!/usr/bin/env bash
# Builds, once, the two libraries the native game takes from Debian's sources rather
# than its binary packages, into build/deps/prefix (the presets look there first):
#   SDL2       with its display and sound back ends loaded when first used, as SDL
#              ships by default; Debian links them all in, so every start of the game,
#              headless too, loaded 46 more libraries (about 8 ms and 3.6 MB)
#   SDL2_image PNG only (libpng), the one format the game reads and writes
#   SQLite     Debian's library with its own options plus SQLITE_ENABLE_DBPAGE_VTAB, and
#              SQLite's recover extension (ext/recover), which reads the rows of a damaged
#              save file from the pages that are sound; a static archive the engine links
# A second run finds the stamps and does nothing; the prefix is in the machine's cache
# (scripts/sources.sh), so a fresh clone finds it built too. Without the prefix the build falls
# back to Debian's libraries and the game works the same, only starts slower (and rescues
# less of a damaged save: docs/store.md).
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
  uc_built sdl2 "$(uc_source_dir libsdl2)" && uc_built sdl2_image "$(uc_source_dir libsdl2-image)" &&
    uc_built sqlite3 "$(uc_source_dir sqlite3)"
}
done_already && exit 0
uc_lock
done_already && exit 0
uc_deb_src
sdl=$(uc_fetch libsdl2 libsdl2)
image=$(uc_fetch libsdl2-image libsdl2-image)
sqlite=$(uc_fetch sqlite3 sqlite3)
uc_cmake_lib sdl2 "$sdl" -DCMAKE_INSTALL_LIBDIR=lib -DSDL_SHARED=ON -DSDL_STATIC=OFF -DSDL_TEST=OFF
uc_cmake_lib sdl2_image "$image" -DCMAKE_INSTALL_LIBDIR=lib -DBUILD_SHARED_LIBS=ON \
  -DSDL2IMAGE_BACKEND_STB=OFF -DSDL2IMAGE_VENDORED=OFF -DSDL2IMAGE_DEPS_SHARED=OFF -DSDL2IMAGE_SAMPLES=OFF \
  -DSDL2IMAGE_PNG=ON -DSDL2IMAGE_AVIF=OFF -DSDL2IMAGE_JXL=OFF -DSDL2IMAGE_TIF=OFF \
  -DSDL2IMAGE_WEBP=OFF -DSDL2IMAGE_JPG=OFF -DSDL2IMAGE_BMP=OFF -DSDL2IMAGE_GIF=OFF \
  -DSDL2IMAGE_LBM=OFF -DSDL2IMAGE_PCX=OFF -DSDL2IMAGE_PNM=OFF -DSDL2IMAGE_QOI=OFF \
  -DSDL2IMAGE_SVG=OFF -DSDL2IMAGE_TGA=OFF -DSDL2IMAGE_XCF=OFF -DSDL2IMAGE_XPM=OFF \
  -DSDL2IMAGE_XV=OFF

# SQLite: the amalgamation made from Debian's tree, compiled with debian/rules' options
# (so it behaves as the library it replaces) and the page table the recover extension
# reads through.
if ! uc_built sqlite3 "$sqlite"; then
  echo "deps: building sqlite3 with the recover extension ($(basename "$sqlite")) into $uc_prefix"
  b=$uc_builds/sqlite3
  rm -rf "$b" && mkdir -p "$b"
  (cd "$b" && "$sqlite/configure" --disable-tcl >configure.log 2>&1 && make sqlite3.c >make.log 2>&1) ||
    { tail -30 "$b"/*.log; exit 1; }
  opts=(-O2 -DNDEBUG -D_HAVE_SQLITE_CONFIG_H -fPIC -fno-strict-aliasing -DSQLITE_SECURE_DELETE -DSQLITE_ENABLE_COLUMN_METADATA
    -DSQLITE_ENABLE_FTS3 -DSQLITE_ENABLE_FTS3_PARENTHESIS -DSQLITE_ENABLE_RTREE=1 -DSQLITE_SOUNDEX=1
    -DSQLITE_ENABLE_UNLOCK_NOTIFY -DSQLITE_OMIT_LOOKASIDE=1 -DSQLITE_ENABLE_DBSTAT_VTAB
    -DSQLITE_ALLOW_ROWID_IN_VIEW -DSQLITE_ENABLE_UPDATE_DELETE_LIMIT=1 -DSQLITE_ENABLE_LOAD_EXTENSION
    -DSQLITE_ENABLE_JSON1 -DSQLITE_LIKE_DOESNT_MATCH_BLOBS -DSQLITE_THREADSAFE=1
    -DSQLITE_ENABLE_FTS3_TOKENIZER=1 -DSQLITE_USE_URI=1 -DSQLITE_MAX_SCHEMA_RETRY=25
    -DSQLITE_ENABLE_PREUPDATE_HOOK -DSQLITE_ENABLE_SESSION -DSQLITE_ENABLE_STMTVTAB
    -DSQLITE_MAX_VARIABLE_NUMBER=250000 -DSQLITE_ENABLE_DBPAGE_VTAB -DSQLITE_CORE)
  for c in "$b/sqlite3.c" "$sqlite/ext/recover/sqlite3recover.c" "$sqlite/ext/recover/dbdata.c"; do
    cc "${opts[@]}" -I"$b" -I"$sqlite/ext/recover" -c "$c" -o "$b/$(basename "$c" .c).o" &
  done
  wait
  for o in sqlite3 sqlite3recover dbdata; do [[ -f "$b/$o.o" ]] || { echo "deps: $o.c did not compile" >&2; exit 1; }; done
  mkdir -p "$uc_prefix/lib" "$uc_prefix/include"
  rm -f "$uc_prefix/lib/libsqlite3.a"
  ar rcs "$uc_prefix/lib/libsqlite3.a" "$b"/sqlite3.o "$b"/sqlite3recover.o "$b"/dbdata.o
  cp "$b/sqlite3.h" "$b/sqlite3ext.h" "$sqlite/ext/recover/sqlite3recover.h" "$uc_prefix/include/"
  basename "$sqlite" >"$uc_prefix/.built-sqlite3"
fi
