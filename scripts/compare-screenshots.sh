#!/usr/bin/env bash
# Captures the editor's pixels and compares two captures pixel for pixel.
#
#   scripts/compare-screenshots.sh capture DIR     # from the current build/ (build it first)
#   scripts/compare-screenshots.sh compare DIR_A DIR_B
#
# A capture holds two sets:
#   components/  the main panel painted as with OpenGL attached, at 0.6, 1.0 and 2.0 in both unit
#                colours, the gain-reduction display fed fixed levels (EditorSnapshotTest), and the
#                preset browser over a factory and user library at the same scales (PresetBrowserTest);
#   window/      the real editor window in the host tool, as the X server shows it (OpenGL), at the
#                same scales and colours, with silence and with a steady sine driven into gain
#                reduction (the display held at one frame), and the open preset window over a few
#                user presets at the same scales (PresetWindowTest).
# Compare exits non-zero when a picture is missing or any pixel differs.
set -euo pipefail
cd "$(dirname "$0")/.."

build_dir=${VANTREL_BUILD_DIR:-build}
bundle="$PWD/$build_dir/VantrelCut_artefacts/Release/VST3/Vantrel Cut.vst3"

capture_window() {
    local out=$1 scale=$2 colour=$3 signal=$4 name=$5
    local home
    home=$(mktemp -d)
    local settings="$home/Orvik Lumora/Vantrel Cut"
    mkdir -p "$settings"
    local alt=false
    [ "$colour" = alt ] && alt=true
    cat >"$settings/Vantrel Cut.settings" <<EOF
<?xml version="1.0" encoding="UTF-8"?>
<PROPERTIES>
  <VALUE name="pluginSizeScaler" val="$scale"/>
  <VALUE name="defaultUnitBaseAltOn" val="$alt"/>
</PROPERTIES>
EOF
    # Silence rests every meter; the sine settles the loudness readouts within the longer hold.
    local extra=(--signal silence --hold 4)
    [ "$signal" = sine ] && extra=(--signal "sine:997:-2" --set "Input Gain (dB)=9" --set "Release=10" --hold 8)
    HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share" XDG_CACHE_HOME="$home/.cache" \
        "$build_dir/bin/vantrel-host" "$bundle" --editor "${extra[@]}" --screenshot "$out/$name.png" \
        >"$out/$name.log" 2>&1 || { cat "$out/$name.log" >&2; rm -rf "$home"; return 1; }
    rm -rf "$home"
}

capture() {
    local dir=$1
    mkdir -p "$dir/components" "$dir/window"
    dir=$(cd "$dir" && pwd)

    (cd "$build_dir" && VANTREL_SNAPSHOT_DIR="$dir/components" \
        ../scripts/with-display.sh tests/VantrelTests \
        --gtest_filter='EditorSnapshotTest.*:PresetBrowserTest.PicturesOfAFactoryAndUserLibraryAtEachScale' >"$dir/components/test.log" 2>&1) \
        || { cat "$dir/components/test.log" >&2; exit 1; }

    # A screen large enough for the editor at 2.0 (1620 x 1340) with room for the window frame.
    export VANTREL_SCREEN=2560x1600x24
    for colour in base alt; do
        for scale in 0.6 1.0 2.0; do
            scripts/with-display.sh bash -c "$(declare -f capture_window); build_dir='$build_dir' bundle='$bundle' \
                capture_window '$dir/window' $scale $colour silence $colour-$scale-rest"
        done
        scripts/with-display.sh bash -c "$(declare -f capture_window); build_dir='$build_dir' bundle='$bundle' \
            capture_window '$dir/window' 1.0 $colour sine $colour-1.0-limiting"
    done
    (cd "$build_dir" && VANTREL_SCREENSHOT_DIR="$dir/window" ../scripts/with-display.sh tests/VantrelHostTests \
        --gtest_filter='PresetWindowTest.ThePresetWindowOverAFewUserPresetsAtEachScale' >"$dir/window/preset-window.log" 2>&1) \
        || { cat "$dir/window/preset-window.log" >&2; exit 1; }
    echo "captured $(find "$dir" -name '*.png' | wc -l) pictures in $dir"
}

compare() {
    python3 - "$1" "$2" <<'EOF'
import os, struct, sys, zlib

def pixels(path):
    """Width, height and the unfiltered 8-bit pixel rows of a non-interlaced PNG."""
    data = open(path, 'rb').read()
    pos, idat, header = 8, b'', None
    while pos < len(data):
        length, kind = struct.unpack('>I4s', data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b'IHDR':
            header = struct.unpack('>IIBBBBB', body)
        elif kind == b'IDAT':
            idat += body
        pos += 12 + length
    width, height, depth, colour, _, _, interlace = header
    assert depth == 8 and interlace == 0, path
    bpp = {2: 3, 6: 4, 0: 1, 4: 2}[colour]
    raw, stride = zlib.decompress(idat), width * bpp
    rows, prev, i = [], bytearray(stride), 0
    for _ in range(height):
        kind, line = raw[i], bytearray(raw[i + 1:i + 1 + stride])
        i += 1 + stride
        for x in range(stride):
            a = line[x - bpp] if x >= bpp else 0
            b, c = prev[x], (prev[x - bpp] if x >= bpp else 0)
            if kind == 1: line[x] = (line[x] + a) & 255
            elif kind == 2: line[x] = (line[x] + b) & 255
            elif kind == 3: line[x] = (line[x] + (a + b) // 2) & 255
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[x] = (line[x] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append(bytes(line))
        prev = line
    return width, height, bpp, rows

a, b = sys.argv[1], sys.argv[2]
names = sorted({os.path.relpath(os.path.join(r, f), a) for r, _, fs in os.walk(a) for f in fs if f.endswith('.png')}
               | {os.path.relpath(os.path.join(r, f), b) for r, _, fs in os.walk(b) for f in fs if f.endswith('.png')})
failed = 0
for name in names:
    pa, pb = os.path.join(a, name), os.path.join(b, name)
    if not (os.path.exists(pa) and os.path.exists(pb)):
        print(f"MISSING   {name}"); failed += 1; continue
    wa, ha, ba, ra = pixels(pa)
    wb, hb, bb, rb = pixels(pb)
    if (wa, ha, ba) != (wb, hb, bb):
        print(f"SIZE      {name}: {wa}x{ha}x{ba} against {wb}x{hb}x{bb}"); failed += 1; continue
    differing = sum(1 for y in range(ha) if ra[y] != rb[y]
                    for x in range(wa) if ra[y][x * ba:(x + 1) * ba] != rb[y][x * bb:(x + 1) * bb])
    if differing:
        print(f"DIFFERENT {name}: {differing} of {wa * ha} pixels"); failed += 1
    else:
        print(f"identical {name} ({wa}x{ha})")
print(f"{len(names) - failed} of {len(names)} pictures identical")
sys.exit(1 if failed else 0)
EOF
}

case "${1:-}" in
    capture) capture "$2" ;;
    compare) compare "$2" "$3" ;;
    *) echo "usage: $0 capture DIR | compare DIR_A DIR_B" >&2; exit 2 ;;
esac
