#!/usr/bin/env bash
# Starts the host tool with the plug-in's editor N times (default 20) on the display it is given and
# counts the starts that showed the window and ended cleanly, e.g.
#   xvfb-run -a scripts/count-editor-starts.sh 20             # no window manager
#   scripts/with-display.sh scripts/count-editor-starts.sh 20 # openbox
# Each start holds the window for a second (the hold can be changed with VANTREL_HOLD_SECONDS).
set -uo pipefail
cd "$(dirname "$0")/.."

runs=${1:-20}
build_dir=${VANTREL_BUILD_DIR:-build}
host=$build_dir/bin/vantrel-host
bundle="$build_dir/VantrelCut_artefacts/Release/VST3/Vantrel Cut.vst3"

shown=0
for run in $(seq "$runs"); do
    home=$(mktemp -d)
    output=$(HOME=$home "$host" "$bundle" --editor --signal silence --hold "${VANTREL_HOLD_SECONDS:-1}" 2>&1)
    status=$?
    rm -rf "$home"

    if [ "$status" -eq 0 ] && grep -q '^ready window' <<<"$output"; then
        shown=$((shown + 1))
    else
        echo "start $run: exit status $status"
        grep -iE 'error|fail' <<<"$output" | head -n 5
    fi
done

echo "$shown of $runs starts showed the editor and ended cleanly (DISPLAY=$DISPLAY)"
[ "$shown" -eq "$runs" ]
