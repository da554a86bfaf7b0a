#!/usr/bin/env bash
# Installs the Debian packages the build needs, only when one of them is missing.
# Usage: scripts/deps.sh [extra-package ...]
set -euo pipefail
packages=(g++ cmake ninja-build ccache qt6-base-dev qcoro-qt6-dev libsqlite3-dev sqlite3
          libxxhash-dev libgtest-dev libgmock-dev "$@")
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  sudo_cmd=""
  [ "$(id -u)" -eq 0 ] || sudo_cmd="sudo"
  $sudo_cmd apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
