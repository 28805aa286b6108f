#!/bin/sh
# Installs the peer of the navigation benchmark, the npm `navmesh` package at
# a pinned version, next to this script from its lock file; Debian's nodejs
# and npm first when they are missing. Run only as a black box by navmesh_peer.js.
set -e
here=$(cd "$(dirname "$0")" && pwd)
if ! command -v node >/dev/null 2>&1 || ! command -v npm >/dev/null 2>&1; then
  if [ "$(id -u)" = 0 ]; then apt-get install -y nodejs npm; else sudo apt-get install -y nodejs npm; fi
fi
if [ ! -f "$here/node_modules/navmesh/package.json" ]; then
  # The package names one dependency by a git address that is not reachable
  # here; package.json points it at that dependency's registry release.
  (cd "$here" && npm ci --no-audit --no-fund >&2)
fi
