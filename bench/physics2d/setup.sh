#!/usr/bin/env bash
# Installs the benchmark's rapier2d peer from its lock file (node and npm
# are needed; Debian's nodejs and npm packages serve). Not part of test.sh.
set -euo pipefail
cd "$(dirname "$0")/rapier"
npm ci --no-audit --no-fund
