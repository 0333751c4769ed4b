# Debian source packages for the libraries the project builds itself (sourced by
# scripts/deps.sh and scripts/web.sh; not run on its own).
#   uc_deb_src         adds deb-src lines for the archive the machine already uses
#   uc_fetch PKG NAME  prints the folder of source package PKG unpacked under
#                      $uc_srcdir (fetched once; the folder is NAME-<version>)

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

uc_fetch() {
  local pkg=$1 dir
  dir=$(find "$uc_srcdir" -maxdepth 1 -mindepth 1 -type d -name "$2-[0-9]*" 2>/dev/null | head -1)
  if [[ -z "$dir" ]]; then
    mkdir -p "$uc_srcdir"
    (cd "$uc_srcdir" && apt-get source -qq "$pkg" >/dev/null 2>&1) ||
      (cd "$uc_srcdir" && apt-get source "$pkg")
    dir=$(find "$uc_srcdir" -maxdepth 1 -mindepth 1 -type d -name "$2-[0-9]*" | head -1)
  fi
  echo "$dir"
}
