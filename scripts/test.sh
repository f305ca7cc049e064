#!/usr/bin/env bash
# Builds everything and runs every test under CTest (on a private virtual display with a window
# manager, for the editor tests), then fuzzes the readers of outside bytes for a bounded time.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
scripts/build.sh

root=$PWD
build_dir=${VANTREL_BUILD_DIR:-build}
cd "$build_dir"
# Every test runs once: one that passes only on a second try is a fault to mend, not to hide.
ctest_args=(--output-on-failure -j "$(nproc)")
if [ -z "${DISPLAY:-}" ] && command -v Xvfb >/dev/null; then
    "$root/scripts/with-display.sh" ctest "${ctest_args[@]}"
else
    ctest "${ctest_args[@]}"
fi

"$root/scripts/fuzz.sh"
