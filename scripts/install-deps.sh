#!/usr/bin/env bash
# Installs every Debian package the build, the tests and the benchmark need.
set -euo pipefail

packages=(
    build-essential cmake ninja-build pkg-config git
    juce-modules-source juce-modules-source-data juce-tools
    libsodium-dev libcurl4-openssl-dev libasound2-dev
    libx11-dev libxext-dev libxrandr-dev libxinerama-dev libxcursor-dev libgl-dev
    libfreetype-dev libfontconfig1-dev
    libgtest-dev libbenchmark-dev
    xvfb xauth python3 ccache
    openbox xdotool x11-apps netpbm libebur128-dev
)

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
    sudo_cmd=""
    [ "$(id -u)" -ne 0 ] && sudo_cmd="sudo"
    $sudo_cmd apt-get update
    DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y --no-install-recommends "${missing[@]}"
fi
