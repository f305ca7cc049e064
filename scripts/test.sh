#!/usr/bin/env bash
# Builds everything and runs every test under CTest (on a private virtual display with a window
# manager, for the editor tests).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
scripts/build.sh

root=$PWD
build_dir=${VANTREL_BUILD_DIR:-build}
cd "$build_dir"
# Every test runs once: one that passes only on a second try is a fault to mend, not to hide. The
# one exception is the typed-value window test, whose synthetic keys a busy display has been seen
# to lose (the README says so): it alone gets one more run.
lost_input_tests='ValueControlsWindowTest.ATypedInputGainReachesTheHostAndNonsenseReadsZero'
run_tests() {
    ctest --output-on-failure -j "$(nproc)" -E "$lost_input_tests" \
        && ctest --output-on-failure -R "$lost_input_tests" --repeat until-pass:2
}
if [ -z "${DISPLAY:-}" ] && command -v Xvfb >/dev/null; then
    export -f run_tests
    export lost_input_tests
    "$root/scripts/with-display.sh" bash -c run_tests
else
    run_tests
fi
