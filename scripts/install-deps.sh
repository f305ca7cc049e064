#!/usr/bin/env bash
# Installs every Debian package the build, the tests (the fuzz targets' clang and libFuzzer too) and
# the benchmark need.
set -euo pipefail

packages=(
    build-essential cmake ninja-build pkg-config git
    juce-modules-source juce-modules-source-data juce-tools
    libsodium-dev libcurl4-openssl-dev libasound2-dev
    libx11-dev libx11-xcb-dev libxtst-dev libxext-dev libxrandr-dev libxinerama-dev libxcursor-dev libgl-dev
    libfreetype-dev libfontconfig1-dev libpng-dev libzstd-dev libexpat1-dev
    libgtest-dev libbenchmark-dev
    xvfb xauth python3 ccache
    openbox xsettingsd xdotool xclip x11-apps x11-utils netpbm libebur128-dev
    nlohmann-json3-dev clang-14 libfuzzer-14-dev llvm-14
    libfuse3-dev fuse3 libseccomp-dev
    exfat-fuse exfatprogs
    user-mode-linux kmod dosfstools
)

source "$(dirname "${BASH_SOURCE[0]}")/apt-install-missing.sh"
install_missing_packages "${packages[@]}"
