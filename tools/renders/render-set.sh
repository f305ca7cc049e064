#!/usr/bin/env bash
# Renders a fixed set of setups through a built VST3 into a folder, or compares two such folders
# bit for bit. A change that should not alter the sound must leave every file identical:
#   tools/renders/render-set.sh render OUT_DIR [PLUGIN.vst3] [HOST]
#   tools/renders/render-set.sh compare BEFORE_DIR AFTER_DIR
# Dither stays off (its noise is random); the programme is the host's own seeded test signal.
set -euo pipefail
cd "$(dirname "$0")/../.."

case "${1:-}" in
render)
    out=${2:?output folder}
    plugin=${3:-build/VantrelCut_artefacts/Release/VST3/Vantrel Cut.vst3}
    host=${4:-build/bin/vantrel-host}
    mkdir -p "$out"
    drive=(--set "Input Gain (dB)=9")
    every=(--set "Balance=5" --set "Soft Saturation=6" --set "Weight=4" --set "Width=3")
    while IFS='|' read -r name args; do
        [ -n "$name" ] || continue
        eval "extra=($args)"
        "$host" "$plugin" --offline --seconds 6 "${drive[@]}" "${extra[@]}" --out "$out/$name.wav" >"$out/$name.txt" 2>&1 \
            || { echo "render $name failed" >&2; cat "$out/$name.txt" >&2; exit 1; }
    done <<'SETUPS'
defaults-4x|
truepeak-4x|--set "True Peak Aware=On"
off|--set "Oversampling=OFF"
oversampling-8x|--set "Oversampling=8x"
truepeak-32x|--set "Oversampling=32x" --set "True Peak Aware=On"
every-module-4x|"${every[@]}"
every-module-32x|"${every[@]}" --set "Oversampling=32x" --set "True Peak Aware=On"
clean|--set "Mode=Clean" --set "Stereo Link=50" --set "Release=5"
open|--set "Mode=Open" --set "Stereo Link=50" --set "Release=5"
vibrant|--set "Mode=Vibrant" --set "Stereo Link=50" --set "Release=5"
hot|--set "Mode=Hot" --set "Stereo Link=50" --set "Release=5"
striking|--set "Mode=Striking" --set "Stereo Link=50" --set "Release=5"
oversampling-16x-44k-333|--set "Oversampling=16x" --rate 44100 --block 333
SETUPS
    echo "rendered $(ls "$out"/*.wav | wc -l) setups into $out"
    ;;
compare)
    before=${2:?before folder}; after=${3:?after folder}
    differing=0
    for file in "$before"/*.wav; do
        name=$(basename "$file")
        if cmp -s "$file" "$after/$name"; then echo "identical  $name"; else echo "DIFFERENT  $name"; differing=$((differing + 1)); fi
    done
    [ "$differing" -eq 0 ] && echo "all renders identical" || { echo "$differing renders differ"; exit 1; }
    ;;
*)
    sed -n '2,6p' "$0" >&2; exit 2 ;;
esac
