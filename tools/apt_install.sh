#!/usr/bin/env bash
# Installs, with apt-get, those of the named Debian packages that are not
# installed yet, as root or through sudo; names them and installs nothing
# with --missing.
#
#   tools/apt_install.sh [--missing] [--list FILE] [PACKAGE...]
#
# FILE holds one package a line; "#" begins a comment.
set -euo pipefail
only_list=false
packages=()
while [ $# -gt 0 ]; do
  case $1 in
  --missing) only_list=true; shift ;;
  --list) mapfile -t -O "${#packages[@]}" packages < <(sed 's/#.*//' "$2" | tr -s ' \t' '\n' | grep -v '^$'); shift 2 ;;
  *) packages+=("$1"); shift ;;
  esac
done
# What is installed, by name and by what it provides (NodeSource's nodejs
# provides npm, say).
installed=$(dpkg-query -W -f='${db:Status-Status} ${Package} ${Provides}\n' |
  sed -n 's/^installed //p' | sed -E 's/ \([^)]*\)//g; s/,//g' | tr ' ' '\n' | sed 's/:.*//' | LC_ALL=C sort -u)
missing=()
for package in "${packages[@]}"; do
  grep -qxF "$package" <<<"$installed" || missing+=("$package")
done
if $only_list; then
  echo "${missing[*]}"
  exit 0
fi
[ ${#missing[@]} -gt 0 ] || exit 0
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
$sudo apt-get update
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "${missing[@]}"
