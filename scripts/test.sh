#!/usr/bin/env bash
# Builds everything and runs every test under CTest (with a virtual display for editor tests).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
scripts/build.sh

build_dir=${VANTREL_BUILD_DIR:-build}
cd "$build_dir"
if [ -z "${DISPLAY:-}" ] && command -v xvfb-run >/dev/null; then
    xvfb-run -a -s "-screen 0 1920x1080x24" ctest --output-on-failure -j "$(nproc)"
else
    ctest --output-on-failure -j "$(nproc)"
fi
