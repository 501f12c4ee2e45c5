#!/usr/bin/env bash
# Installs the Debian packages that building and testing HepXtal need.
# As root it installs what is missing; otherwise it prints the command and stops.
set -euo pipefail

packages=(
  cmake make g++ clang libclang-rt-dev clang-format
  googletest libbenchmark-dev
  libcli11-dev libeigen3-dev nlohmann-json3-dev
  libxml2-dev
  g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
  wine64
  ngspice gnuplot-nox jq
  time
)
packages+=("$@")

missing=()
for package in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${db:Status-Status}' "$package" 2>/dev/null || true)
  [ "$status" = installed ] || missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -ne 0 ]; then
  echo "Missing packages: ${missing[*]}" >&2
  echo "Install them with: sudo apt-get install ${missing[*]}" >&2
  exit 1
fi

echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq "${missing[@]}" >/dev/null
