#!/usr/bin/env bash
# Builds the VST3, renders the built-in test signal through it in our host and prints the meters.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
scripts/build.sh

build_dir=${VANTREL_BUILD_DIR:-build}
mkdir -p "$build_dir/demo"
"$build_dir/bin/vantrel-host" "$build_dir/VantrelCut_artefacts/Release/VST3/Vantrel Cut.vst3" \
    --list --set "Input Gain (dB)=6" --seconds 10 --out "$build_dir/demo/vantrel-demo.wav" "$@"
echo "rendered: $build_dir/demo/vantrel-demo.wav"
