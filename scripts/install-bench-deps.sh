#!/usr/bin/env bash
# Installs the open limiters that VantrelBench measures the plug-in against (LV2 builds) and the
# profilers. Only the benchmark uses them: the build, the tests and CI do not.
set -euo pipefail

packages=(lsp-plugins-lv2 x42-plugins linux-perf valgrind)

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
