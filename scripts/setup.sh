#!/usr/bin/env bash
# Installs what the build, the program and the tests need on Debian 12 (as root). Quiet and quick
# when everything is already there.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-svg-dev libgl-dev qt6-translations-l10n
  libhpdf-dev libtinyxml-dev libexpat1-dev libmariadb-dev mariadb-server
  libxlsxwriter-dev libminizip-dev zlib1g-dev
  fonts-wqy-microhei
  libgtest-dev libgmock-dev libbenchmark-dev clang lld
  python3 python3-openpyxl python3-pandas poppler-utils poppler-data
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
  if [ "$(id -u)" -ne 0 ]; then
    echo "setup.sh: these packages are missing and only root can install them:" >&2
    echo "  ${missing[*]}" >&2
    echo "Run 'sudo bash scripts/setup.sh' once (or run this command as root); after that the" >&2
    echo "run and test commands work as any user." >&2
    exit 1
  fi
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
