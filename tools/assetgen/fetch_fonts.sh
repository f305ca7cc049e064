#!/bin/sh
# Fetches the open-licensed typefaces from npm and installs the cuts the plug-in
# embeds under assets/fonts, with their licences. The result is committed, so a
# normal build never needs npm; rerun only to refresh the fonts.
set -eu

here=$(cd "$(dirname "$0")" && pwd)
dest=$(cd "$here/../.." && pwd)/assets/fonts
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$dest"

# Versions are pinned so the committed files can be reproduced byte for byte.
unpack() { # <npm package> <version> -> prints the unpacked folder
    dir="$work/$(echo "$1" | tr '/@' '__')"
    mkdir -p "$dir"
    tgz=$(cd "$work" && npm pack --silent "$1@$2" | tail -n 1)
    tar -xzf "$work/$tgz" -C "$dir"
    echo "$dir/package"
}

# The packages name a cut "<weight><Style>[_Italic]" (e.g. 600SemiBold_Italic);
# the build wants "<Family>-<Style>[Italic]" (InterTight-SemiBoldItalic), with
# plain italic as "<Family>-Italic".
install_cuts() { # <unpacked folder> <package file prefix> <our family name> <cut>...
    src=$1 prefix=$2 family=$3
    shift 3
    for cut in "$@"; do
        file=$(ls "$src"/*/"${prefix}_"*".ttf" | grep -E "/${prefix}_[0-9]+${cut}\.ttf$")
        name=$(echo "$cut" | sed -e 's/^Regular_Italic$/Italic/' -e 's/_Italic$/Italic/')
        cp "$file" "$dest/$family-$name.ttf"
    done
}

ALL_WEIGHTS="Thin ExtraLight Light Regular Medium SemiBold Bold ExtraBold Black"
with_italics() { for w in "$@"; do printf '%s %s_Italic ' "$w" "$w"; done; }

pkg=$(unpack @expo-google-fonts/inter-tight 0.4.2)
# shellcheck disable=SC2046
install_cuts "$pkg" InterTight InterTight $(with_italics $ALL_WEIGHTS)
cp "$pkg/LICENSE_FONT" "$dest/OFL-InterTight.txt"

pkg=$(unpack @expo-google-fonts/rethink-sans 0.4.2)
# shellcheck disable=SC2046
install_cuts "$pkg" RethinkSans RethinkSans $(with_italics Regular Medium SemiBold Bold ExtraBold)
cp "$pkg/LICENSE_FONT" "$dest/OFL-RethinkSans.txt"

# The digit and value face: Hanken Grotesk stands in for the grotesk the design
# was drawn with; the files keep the names the code refers to.
pkg=$(unpack @expo-google-fonts/hanken-grotesk 0.4.3)
install_cuts "$pkg" HankenGrotesk AlteHaasGrotesk Regular Bold
cp "$pkg/LICENSE_FONT" "$dest/OFL-HankenGrotesk.txt"

ls -l "$dest"
