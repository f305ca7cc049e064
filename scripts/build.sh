#!/usr/bin/env bash
# Configures (once) and builds the plug-in, the host tool, the tests and the benchmark in build/.
set -euo pipefail
cd "$(dirname "$0")/.."

build_dir=${VANTREL_BUILD_DIR:-build}
jobs=${VANTREL_JOBS:-$(nproc)}

if [ ! -f "$build_dir/build.ninja" ]; then
    cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release "$@"
fi
cmake --build "$build_dir" -j "$jobs"
