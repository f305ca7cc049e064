#!/usr/bin/env bash
# Builds the libFuzzer targets of the readers of outside bytes (clang-14, ASan and UBSan) in
# build-fuzz/, runs every reproduction of the seed corpus through them once, then fuzzes each for a
# bounded time on a copy of its corpus. Fails when a target finds a crash, a leak, a timeout or runs
# out of memory; what it found is kept in build-fuzz/fuzz/run/TARGET/.
#   VANTREL_FUZZ_SECONDS   seconds per target (60)
#   VANTREL_FUZZ_PARALLEL  targets fuzzed at once (the processors, at most one per target)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

build_dir=${VANTREL_FUZZ_BUILD_DIR:-build-fuzz}
seconds=${VANTREL_FUZZ_SECONDS:-60}
targets=(FuzzStateChunk FuzzXmlFile FuzzJsonAnswer FuzzStoredTextRoundTrip)
parallel=${VANTREL_FUZZ_PARALLEL:-$(nproc)}
parallel=$(( parallel < ${#targets[@]} ? parallel : ${#targets[@]} ))

launcher=()
if command -v ccache >/dev/null; then
    export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$PWD} CCACHE_NOHASHDIR=${CCACHE_NOHASHDIR:-1}
    launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi

if [ ! -f "$build_dir/build.ninja" ]; then
    CC=clang-14 CXX=clang++-14 cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DVANTREL_BUILD_FUZZERS=ON "${launcher[@]}"
fi
cmake --build "$build_dir" -j "${VANTREL_JOBS:-$(nproc)}"

fuzz_dir=$root/$build_dir/fuzz
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export ASAN_SYMBOLIZER_PATH=${ASAN_SYMBOLIZER_PATH:-$(command -v llvm-symbolizer-14 || true)}

# The large reproductions are made here rather than kept in the repository.
rm -rf "$fuzz_dir/reproductions" "$fuzz_dir/run"
python3 tests/fuzz/make_seeds.py "$fuzz_dir/reproductions"

dictionary_of() { case $1 in FuzzJsonAnswer) echo json.dict ;; *) echo xml.dict ;; esac; }

fuzz() {
    local target=$1 work=$fuzz_dir/run/$1
    mkdir -p "$work/corpus"
    cp "$root/tests/fuzz/corpus/$target/"* "$work/corpus/"
    cd "$work"
    local options=(-timeout=10 -rss_limit_mb=2048 -max_len=16384
                   "-dict=$root/tests/fuzz/$(dictionary_of "$target")" "-artifact_prefix=$work/")

    # Every reproduction once, whole (the fuzzing below reads no more than max_len of each).
    if ! "$fuzz_dir/$target" "${options[@]}" "$fuzz_dir/reproductions/$target/"* > reproductions.log 2>&1; then
        echo failed > status
        return
    fi

    if "$fuzz_dir/$target" "${options[@]}" -max_total_time="$seconds" -print_final_stats=1 \
            corpus "$fuzz_dir/reproductions/$target" > fuzz.log 2>&1; then
        echo ok > status
    else
        echo failed > status
    fi
}

running=0
for target in "${targets[@]}"; do
    fuzz "$target" &
    running=$((running + 1))
    if [ "$running" -ge "$parallel" ]; then
        wait -n || true
        running=$((running - 1))
    fi
done
wait

failed=0
for target in "${targets[@]}"; do
    work=$fuzz_dir/run/$target
    status=$(cat "$work/status" 2>/dev/null || echo failed)
    # libFuzzer's last progress line: "#RUNS DONE cov: C ft: F corp: N/SIZE lim: L exec/s: E rss: R".
    summary=$(grep -a -E '^#[0-9]+[[:space:]]+DONE' "$work/fuzz.log" 2>/dev/null | tail -1 \
              | awk '{ printf "%s runs, cov %s ft %s, corpus %s, %s exec/s, rss %s", substr($1, 2), $4, $6, $8, $12, $14 }' || true)
    if [ "$status" = ok ]; then
        echo "fuzz $target: ok, $summary"
    else
        failed=1
        echo "fuzz $target: FAILED ${summary:+after $summary}; logs and the failing input in $work"
        cat "$work/reproductions.log" "$work/fuzz.log" 2>/dev/null \
            | grep -a -E 'Running: |ERROR: |SUMMARY: |Test unit written|^    #[0-5] ' | tail -n 12 || true
    fi
done

passed=0
for target in "${targets[@]}"; do
    [ "$(cat "$fuzz_dir/run/$target/status" 2>/dev/null)" = ok ] && passed=$((passed + 1))
done
echo "fuzz: $passed passed, $(( ${#targets[@]} - passed )) failed"
exit "$failed"
