#!/usr/bin/env bash
# Builds the plug-in, the host tool and the tests with sanitizers in a folder of their own and runs
# tests under CTest, each once:
#   scripts/sanitize.sh address,undefined   every test, under AddressSanitizer, its leak check and UBSan (build-asan/)
#   scripts/sanitize.sh thread              the tests of the threaded parts, under ThreadSanitizer (build-tsan/)
# Further arguments go to CTest, e.g. -R NAME to run fewer.
# Fails on a failing test and on any sanitizer report, also one a passing test never saw: made in a
# child process or in a test that expects a failure.
set -euo pipefail
cd "$(dirname "$0")/.."

mode=${1:-}
shift || true
case "$mode" in
    address,undefined) build_dir=build-asan ;;
    thread)            build_dir=build-tsan ;;
    *) echo "usage: $0 address,undefined|thread" >&2; exit 2 ;;
esac

root=$PWD
supp=$root/tools/sanitizers

scripts/install-deps.sh
# With debug information, so that the reports name files and lines.
VANTREL_BUILD_DIR=$build_dir scripts/build.sh -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DVANTREL_SANITIZE="$mode" -DVANTREL_BUILD_BENCHMARKS=OFF

cd "$build_dir"
# Every process, the host tool and the children the tests start too, writes its reports to a file of
# its own here, whatever becomes of its output. Some children run as another user.
reports=$PWD/sanitizer-reports
rm -rf "$reports"
mkdir -m 1777 "$reports"
# Matched leak suppressions would be listed in a file of their own, as if reported.
common="log_path=$reports/report:print_suppressions=0"

# No library is unloaded before the process ends, so that every frame of a report has a name
# (tools/sanitizers/keep_loaded.c). AddressSanitizer would refuse to come after it by default.
cc -shared -fPIC -O2 -o keep-loaded.so "$supp/keep_loaded.c"
export LD_PRELOAD=$PWD/keep-loaded.so

ctest_args=(--output-on-failure -j "${VANTREL_JOBS:-$(nproc)}" --output-log "$reports/ctest.log")

if [ "$mode" = thread ]; then
    export TSAN_OPTIONS="$common:second_deadlock_stack=1:suppressions=$supp/tsan.supp"
    # Mesa's software renderer draws the windows, and writes its shader cache, on threads of its own
    # whose races (with the teardown of a context on JUCE's OpenGL thread, and among themselves) lie
    # wholly inside Mesa: here it draws on the calling thread and keeps no shader cache on disk.
    export LP_NUM_THREADS=0 MESA_SHADER_CACHE_DISABLE=true
    # The settings store and its one writer, the preset file thread (the library it lists, the browser
    # and its window in the host tool, the main panel's preset arrows, the slow-folder tests among
    # them), the loudness meter's thread and the processor's reconfiguration handshake.
    ctest_args+=(-R '^((SettingsStoreTest|FileWriteTest|PresetLibraryTest|PresetBrowserTest|LargePresetLibraryTest|SlowPresetFolderTest|PresetWindowTest|LoudnessMeter|ReconfigurationTest|ProcessorLifecycleTest)\.|MainPanelActionsTest\.(AuthorLine|PresetArrows))')
    # Left out: it times the host's answer over 20,000 presets and waits for their listing, work
    # that runs several times slower under this sanitizer. The other preset window tests stay.
    ctest_args+=(-E '^PresetWindowTest\.ThePresetWindowOpensAtOnceOverTwentyThousandPresets$')
else
    # GCC's UBSan runtime sets the report file again from its own options, so all three name it;
    # yet its own reports go to standard error only. So it aborts at its first, and the abort is
    # reported to the file with the stack that led there (CTest's log is searched for the text too).
    export ASAN_OPTIONS="$common:handle_abort=1:verify_asan_link_order=0"
    export LSAN_OPTIONS="$common:suppressions=$supp/lsan.supp"
    export UBSAN_OPTIONS="$common:print_stacktrace=1:halt_on_error=1:abort_on_error=1"
fi

ctest_args+=("$@")

status=0
if [ -z "${DISPLAY:-}" ] && command -v Xvfb >/dev/null; then
    "$root/scripts/with-display.sh" ctest "${ctest_args[@]}" || status=$?
else
    ctest "${ctest_args[@]}" || status=$?
fi

shopt -s nullglob
found=("$reports"/report.*)
if [ ${#found[@]} -gt 0 ]; then
    echo "sanitize: ${#found[@]} sanitizer report file(s) in $reports:" >&2
    for file in "${found[@]}"; do
        echo "==== $file" >&2
        cat "$file" >&2
    done
    status=1
fi
if grep -q -E 'runtime error:|(Address|Leak|Thread|UndefinedBehavior)Sanitizer' "$reports/ctest.log"; then
    echo "sanitize: sanitizer output in the tests' output ($reports/ctest.log):" >&2
    grep -n -E -A12 'runtime error:|(Address|Leak|Thread|UndefinedBehavior)Sanitizer' "$reports/ctest.log" >&2
    status=1
fi
exit "$status"
