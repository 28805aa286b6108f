#!/usr/bin/env bash
# Installs what is missing, builds the game optimised and starts it.
set -euo pipefail
cd "$(dirname "$0")"
./tools/setup.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DKST_BUILD_TESTS=OFF >/dev/null
# The player, the rules program that runs beside it for a room on this
# computer, and the platform server on this computer (--kestrune-local).
cmake --build build --target quendra quendra-kural kestrune-yerel
if [ -n "${DISPLAY:-}" ]; then
  ./build/player/quendra "$@" || status=$?
else
  # No display: run a bounded number of frames on a virtual one.
  xvfb-run -a -s "-screen 0 1280x720x24 -noreset" ./build/player/quendra -quit-after-frames 300 "$@" || status=$?
fi
# The log lies under the company and product names of the game's settings.
setting() { sed -n "s/^$1 \"\(.*\)\"/\1/p" game/data/ProjectSettings/Player.txt | head -n 1; }
log_root="${XDG_STATE_HOME:-$HOME/.local/state}"
echo "Player.log: $log_root/$(setting company_name)/$(setting product_name)/Player.log"
exit "${status:-0}"
