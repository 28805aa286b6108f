#!/usr/bin/env bash
# Installs the Debian packages a command needs, and nothing more.
#   tools/setup.sh            building and playing the game (play.sh)
#   tools/setup.sh --test     also the tests, sanitizers, fuzzing and screen driving (test.sh)
#   tools/setup.sh --windows  also the cross compiler and Wine for the Direct3D back ends
#                             (test.sh; Wine alone is some 650 MB, so play.sh does without)
#   tools/setup.sh --bench    also Google Benchmark and the peers the benchmarks measure
#                             against (for -DKST_BUILD_BENCH=ON)
#   tools/setup.sh --dry-run  prints the packages the other options select, one a line,
#                             and installs nothing
# Quick when everything is already present: only missing packages reach apt.
set -eu

# The build tools, the engine's libraries, the game's fonts and what a run
# without a display needs (a virtual X server).
PLAY=(
  build-essential cmake ninja-build pkg-config git
  libsdl2-dev libstb-dev libmpg123-dev zlib1g-dev libx11-dev libxext-dev libfreetype-dev
  libvulkan-dev mesa-vulkan-drivers
  glslang-dev glslang-tools spirv-tools
  libcurl4-openssl-dev libssl-dev libcpp-httplib-dev libunwind-dev libicu-dev
  fonts-inter fonts-dejavu-core
  xvfb xauth
)
# GoogleTest, ccache (test.sh's builds reuse each other's compilations
# between runs), LLVM's linker (quicker links of the many test programs), clang for libFuzzer and its sanitizer runtimes, the Vulkan
# validation layer the GPU tests turn on, the locale sources the JSON tests
# compile a decimal-comma locale from, and the screenshot and input tools of
# the tests that drive a real window.
TEST=(
  libgtest-dev libgmock-dev ccache lld
  clang libclang-rt-14-dev
  vulkan-validationlayers locales
  imagemagick xdotool
)
WINDOWS=(g++-mingw-w64-x86-64 mingw-w64-x86-64-dev googletest wine wine64)
# Google Benchmark and the peers: physics (Chipmunk2D), jobs (oneTBB), JSON
# (RapidJSON, nlohmann-json), UI (Dear ImGui), text shaping (HarfBuzz), the
# scene player (Godot 3), audio (SDL2_mixer, the Ogg and MP3 encoders) and the
# Node.js peers.
BENCH=(
  libbenchmark-dev
  libchipmunk-dev libtbb-dev rapidjson-dev nlohmann-json3-dev libimgui-dev libharfbuzz-dev godot3
  libsdl2-mixer-dev vorbis-tools lame
  nodejs npm
)

PACKAGES=("${PLAY[@]}")
dry_run=0
for option in "$@"; do
  case "$option" in
    --test) PACKAGES+=("${TEST[@]}") ;;
    --windows) PACKAGES+=("${WINDOWS[@]}") ;;
    --bench) PACKAGES+=("${BENCH[@]}") ;;
    --dry-run) dry_run=1 ;;
    *) echo "setup.sh: unknown option $option (--test, --windows, --bench, --dry-run)" >&2; exit 2 ;;
  esac
done

if [ "$dry_run" -eq 1 ]; then
  printf '%s\n' "${PACKAGES[@]}"
  exit 0
fi

missing=()
for p in "${PACKAGES[@]}"; do
  # A Node.js from outside Debian brings its own npm, and Debian's npm
  # package conflicts with it.
  [ "$p" = npm ] && command -v npm >/dev/null && continue
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "Kuruluyor: ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
