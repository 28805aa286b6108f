#!/usr/bin/env bash
# Installs the benchmark's peer (gsap, pinned) beside this script, with
# Debian's nodejs and npm when they are missing.
set -eu
cd "$(dirname "$0")"
if ! command -v node >/dev/null || ! command -v npm >/dev/null; then
  SUDO=""; [ "$(id -u)" -ne 0 ] && SUDO=sudo
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq nodejs npm >/dev/null
fi
[ -f node_modules/gsap/package.json ] || npm ci --no-audit --no-fund --silent >/dev/null
