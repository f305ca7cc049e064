#!/usr/bin/env bash
# Configures (once) and builds the plug-in, the host tool, the tests and the benchmark in build/.
set -euo pipefail
cd "$(dirname "$0")/.."

build_dir=${VANTREL_BUILD_DIR:-build}
jobs=${VANTREL_JOBS:-$(nproc)}

# With ccache, checkouts in other folders share compiled objects (JUCE's modules above all).
launcher=()
if command -v ccache >/dev/null; then
    export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$PWD} CCACHE_NOHASHDIR=${CCACHE_NOHASHDIR:-1}
    launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi

if [ ! -f "$build_dir/build.ninja" ]; then
    cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release "${launcher[@]}" "$@"
fi
cmake --build "$build_dir" -j "$jobs"
