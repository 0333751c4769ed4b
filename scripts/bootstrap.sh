#!/usr/bin/env bash
# Installs the Debian packages the project needs, only those that are missing.
#   scripts/bootstrap.sh [extra packages...]
set -euo pipefail

packages=(
  build-essential cmake pkg-config git ccache
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  nlohmann-json3-dev libsqlite3-dev libcli11-dev
  mandoc groff-base  # the man pages' lint (ctest man.PagesAreClean)
  libsdl2-dev libsdl2-ttf-dev libsdl2-image-dev libsdl2-mixer-dev
  fonts-noto-cjk fontconfig python3 python3-fonttools python3-matplotlib librsvg2-bin
  dpkg-dev  # apt-get source, for scripts/deps.sh
  libpng-dev
  tcl  # SQLite's amalgamation is made by a Tcl script (scripts/deps.sh, scripts/web.sh)
  xvfb xauth xdotool
  libtweeny-dev  # benchmark peer only
  "$@"
)

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$p")
done

if ((${#missing[@]} == 0)); then
  exit 0
fi

echo "bootstrap: installing ${missing[*]}"
sudo_cmd=()
if [[ $(id -u) -ne 0 ]]; then
  command -v sudo >/dev/null || { echo "bootstrap: need root or sudo to install: ${missing[*]}" >&2; exit 1; }
  sudo_cmd=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
