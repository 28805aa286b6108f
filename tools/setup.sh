#!/usr/bin/env bash
# Installs the Debian packages the build, the game and the tests need.
# Quick when everything is already present: only missing packages reach apt.
# --windows adds the cross compiler and Wine that test.sh needs for the
# Direct3D back ends (Wine alone is some 650 MB, so play.sh does without).
set -eu

PACKAGES=(
  build-essential cmake ninja-build pkg-config git
  libsdl2-dev libstb-dev libmpg123-dev zlib1g-dev libx11-dev libxext-dev
  libvulkan-dev mesa-vulkan-drivers vulkan-validationlayers
  glslang-dev glslang-tools spirv-tools
  libcurl4-openssl-dev libssl-dev libcpp-httplib-dev libunwind-dev
  fonts-inter fonts-dejavu-core
  libharfbuzz-dev libfreetype-dev libimgui-dev
  xvfb xauth
  libgtest-dev libgmock-dev libbenchmark-dev
  clang libclang-rt-14-dev
  rapidjson-dev nlohmann-json3-dev libtbb-dev libchipmunk-dev godot3
  vorbis-tools lame   # encode the audio tests' Ogg and MP3 fixtures (tools/audio_test_data)
  libsdl2-mixer-dev   # benchmark only: the peer mixer of bench/audio
  imagemagick xdotool locales
)

if [ "${1:-}" = "--windows" ]; then
  PACKAGES+=(g++-mingw-w64-x86-64 mingw-w64-x86-64-dev googletest wine wine64)
fi

missing=()
for p in "${PACKAGES[@]}"; do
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
