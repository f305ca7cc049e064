#!/usr/bin/env bash
# Installs the open limiters that VantrelBench measures the plug-in against (LV2 builds) and the
# profilers. Only the benchmark uses them: the build, the tests and CI do not.
set -euo pipefail

packages=(lsp-plugins-lv2 x42-plugins linux-perf valgrind heaptrack)

source "$(dirname "${BASH_SOURCE[0]}")/apt-install-missing.sh"
install_missing_packages "${packages[@]}"
