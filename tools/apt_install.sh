#!/usr/bin/env bash
# Installs the Debian packages named on the command line, as root or through
# sudo; does nothing when none are named.
set -euo pipefail
[ $# -gt 0 ] || exit 0
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
$sudo apt-get update
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "$@"
