# Debian source packages for the libraries the project builds itself, and their
# builds (sourced by scripts/deps.sh and scripts/web.sh; not run on its own).
#   uc_deb_src         adds deb-src lines for the archive the machine already uses
#   uc_source_dir NAME prints the folder NAME-<version> under $uc_srcdir, if unpacked
#   uc_fetch PKG NAME  the same, fetching source package PKG first when it is not
#   uc_built NAME DIR  whether library NAME is in $uc_prefix, built from DIR
#   uc_cmake_lib NAME DIR [CMAKE ARGS...]
#                      builds and installs a CMake library into $uc_prefix unless
#                      uc_built; configured by "${uc_configure[@]}" (cmake, or a
#                      wrapper), built in $uc_builds/NAME with $jobs jobs, logged
#                      beside it; $uc_who names the script in its messages

uc_as_root=()
[[ $(id -u) -ne 0 ]] && uc_as_root=(sudo)

uc_deb_src() {
  apt-get source --print-uris libsdl2 >/dev/null 2>&1 && return 0
  local list=/etc/apt/sources.list.d/undercover-src.sources base
  base=$(cat /etc/apt/sources.list /etc/apt/sources.list.d/*.sources 2>/dev/null |
           grep -oE '^(URIs:|deb) +https?://[^ ]+/debian/?( |$)' | grep -oE 'https?://[^ ]+' | head -1 || true)
  base=${base:-http://deb.debian.org/debian}
  . /etc/os-release
  echo "sources: adding deb-src lines ($list)"
  "${uc_as_root[@]}" tee "$list" >/dev/null <<EOF
Types: deb-src
URIs: ${base%/}
Suites: ${VERSION_CODENAME} ${VERSION_CODENAME}-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg

Types: deb-src
URIs: ${base%/debian}/debian-security
Suites: ${VERSION_CODENAME}-security
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
EOF
  "${uc_as_root[@]}" apt-get update -qq
}

uc_source_dir() {
  # -H: the folder may be a link to a shared one (a worktree's build/sources).
  find -H "$uc_srcdir" -maxdepth 1 -mindepth 1 -type d -name "$1-[0-9]*" 2>/dev/null | head -1
}

uc_fetch() {
  local pkg=$1 dir
  dir=$(uc_source_dir "$2")
  if [[ -z "$dir" ]]; then
    mkdir -p "$uc_srcdir"
    (cd "$uc_srcdir" && apt-get source -qq "$pkg" >/dev/null 2>&1) ||
      (cd "$uc_srcdir" && apt-get source "$pkg")
    dir=$(uc_source_dir "$2")
  fi
  echo "$dir"
}

uc_built() {
  [[ -n "$2" && -f "$uc_prefix/.built-$1" && "$(cat "$uc_prefix/.built-$1")" == "$(basename "$2")" ]]
}

uc_cmake_lib() {
  local name=$1 dir=$2
  shift 2
  uc_built "$name" "$dir" && return 0
  local b=$uc_builds/$name
  echo "$uc_who: building $name ($(basename "$dir")) into $uc_prefix"
  rm -rf "$b" && mkdir -p "$uc_builds" "$uc_prefix"
  "${uc_configure[@]}" -S "$dir" -B "$b" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$uc_prefix" -DCMAKE_PREFIX_PATH="$uc_prefix" "$@" >"$b.log" 2>&1 ||
    { tail -30 "$b.log"; exit 1; }
  cmake --build "$b" -j "$jobs" >>"$b.log" 2>&1 && cmake --install "$b" >>"$b.log" 2>&1 ||
    { tail -30 "$b.log"; exit 1; }
  basename "$dir" >"$uc_prefix/.built-$name"
}
