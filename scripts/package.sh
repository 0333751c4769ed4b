#!/usr/bin/env bash
# Builds the game as a Debian package, build/package/undercover_<version>_<arch>.deb:
# the three programs, the assets, the man pages, the menu entry, the icons and the
# software-centre data, with Debian's SDL2 libraries as its dependencies (found by
# dpkg-shlibdeps) and the notices of what it carries. Then checks it with
# desktop-file-validate, appstreamcli and lintian, which must find no error.
#   scripts/package.sh           build and check the package
#   scripts/package.sh --try     the same, then unpack it into a clean folder (dpkg -x)
#                                and run it from there: --version, the man page, and a
#                                headless frame that must find its assets at the
#                                installed path and keep its save in the user's data
#                                folder (CI runs this)
# Install it with: apt install ./build/package/undercover_*.deb
# UC_MAINTAINER names the package's maintainer (default: git's user).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
mode=${1:-}
case "$mode" in "" | --try) ;; *) echo "usage: scripts/package.sh [--try]" >&2; exit 2 ;; esac
scripts/bootstrap.sh dpkg-dev fakeroot lintian desktop-file-utils appstream
# SQLite with its recovery of a damaged save, linked in (scripts/deps.sh).
scripts/deps.sh
export CCACHE_BASEDIR=$root CCACHE_NOHASHDIR=true
jobs=$(nproc 2>/dev/null || echo 2)
((jobs > 4)) && jobs=4
build=$root/build/package
cmake --preset package >"$build.configure.log" 2>&1 || { tail -40 "$build.configure.log"; exit 1; }
cmake --build --preset package -j "$jobs"

version=$(sed -n 's/^project(undercover .*VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
arch=$(dpkg --print-architecture)
maintainer=${UC_MAINTAINER:-"$(git config user.name) <$(git config user.email)>"}
stage=$build/stage
rm -rf "$stage"
DESTDIR=$stage cmake --install "$build" --strip >/dev/null
doc=$stage/usr/share/doc/undercover
install -m 644 "$build/src/app/copyright" "$doc/copyright"
gzip -9nf "$stage"/usr/share/man/man1/*.1
# The package's changelog, dated by the last commit (the same bytes for the same tree).
when=$(git log -1 --format=%cD 2>/dev/null || date -R)
printf 'undercover (%s) unstable; urgency=medium\n\n  * Built from the game'"'"'s tree by scripts/package.sh.\n\n -- %s  %s\n' \
  "$version" "$maintainer" "$when" | gzip -9n >"$doc/changelog.gz"
find "$stage" -type d -exec chmod 755 {} +
find "$stage" -type f -exec chmod go-w {} +

# The libraries' packages the programs load, as dpkg-shlibdeps finds them.
shlibs=$build/shlibs
rm -rf "$shlibs" && mkdir -p "$shlibs/debian"
printf 'Source: undercover\n\nPackage: undercover\nArchitecture: any\n' >"$shlibs/debian/control"
depends=$(cd "$shlibs" && dpkg-shlibdeps -O "$stage/usr/games/undercover" \
  "$stage/usr/games/undercover-levels" "$stage/usr/games/undercover-scene" 2>/dev/null |
  sed -n 's/^shlibs:Depends=//p')
[[ -n "$depends" ]] || { echo "package: dpkg-shlibdeps found no dependencies" >&2; exit 1; }

mkdir -p "$stage/DEBIAN"
size=$(du -sk --exclude=DEBIAN "$stage" | cut -f1)
cat >"$stage/DEBIAN/control" <<EOF
Package: undercover
Version: $version
Architecture: $arch
Maintainer: $maintainer
Installed-Size: $size
Depends: $depends
Recommends: libsdl2-mixer-2.0-0, fonts-noto-cjk, python3, python3-matplotlib
Section: games
Priority: optional
Description: portrait puzzle game: find the undercover from the attack counts
 A casual puzzle game, all texts in Chinese. A square board of blocks shows
 two camps of soldiers; one block is the undercover, who secretly attacks its
 own side. Every block shows how often it was attacked, and the player deduces
 the undercover from the counts. Progress is saved in the user's data folder.
 .
 The package also holds undercover-levels, which prints the levels' boards or
 writes a report of them for designers, and undercover-scene, which checks
 scene files.
EOF
(cd "$stage" && find . -path ./DEBIAN -prune -o -type f -printf '%P\0' | sort -z |
  xargs -0 md5sum >DEBIAN/md5sums)
chmod 644 "$stage/DEBIAN/control" "$stage/DEBIAN/md5sums"
deb=$build/undercover_${version}_${arch}.deb
rm -f "$build"/undercover_*.deb
fakeroot dpkg-deb --build -Zxz "$stage" "$deb" >/dev/null

# The checks: errors fail the build, warnings are shown.
desktop-file-validate "$stage"/usr/share/applications/*.desktop
appstreamcli validate --no-net "$stage"/usr/share/metainfo/*.metainfo.xml
lintian --fail-on error "$deb"
echo "package: $deb ($(du -k "$deb" | cut -f1) KB)"

[[ "$mode" == --try ]] || exit 0
# Installed in a clean folder, run from another one, with a home of its own and none of
# the build's settings: what it finds is the package's.
try=$build/try
rm -rf "$try" && mkdir -p "$try/root" "$try/home" "$try/cwd" "$try/none"
dpkg -x "$deb" "$try/root"
run() {
  (cd "$try/cwd" && env -i PATH=/usr/bin:/bin HOME="$try/home" UC_GENERATED_ASSETS="$try/none" \
    "$try/root/usr/games/undercover" "$@")
}
run --version | grep -qx "undercover $version" || { echo "package: --version of the installed game" >&2; exit 1; }
man -l "$try/root/usr/share/man/man1/undercover.1.gz" 2>/dev/null | grep -q "EXIT STATUS" ||
  { echo "package: the installed man page does not read" >&2; exit 1; }
run --headless --frames 2 --screenshot "$try/frame.png" >"$try/out" 2>"$try/err" ||
  { cat "$try/err" >&2; echo "package: the installed game did not run a headless frame" >&2; exit 1; }
if grep -v '^\[info\]' "$try/err" | grep -q .; then
  cat "$try/err" >&2
  echo "package: the installed game complained (a missing asset or font?)" >&2
  exit 1
fi
[[ -s "$try/frame.png" ]] || { echo "package: no frame drawn" >&2; exit 1; }
[[ -d "$try/home/.local/share/undercover" ]] ||
  { echo "package: the save is not in the user's data folder" >&2; exit 1; }
echo "package: the installed game ran from $try/root: $(head -c 200 "$try/out")"
