#!/bin/sh
# Runs every libFuzzer target BUILD_DIR/*_fuzz side by side, each for
# FUZZ_SECONDS (60 by default) with FUZZ_JOBS workers (1 by default), each
# from a scratch copy of its seeds in tests/fuzz/corpus/<name>/ (check_fuzz,
# which reads scripts as script_fuzz does, from script_fuzz's) so the seeds
# under version control never change, and in a working directory of its
# own. A target that passes leaves nothing behind; a failing one keeps its
# log and the inputs that broke it under BUILD_DIR/fuzz-scratch/<name>/.
# Exits non-zero when any target reports a crash, leak or sanitizer error.
# A script may legitimately convert 500 frames and save them many times, so
# only a unit slower than a minute counts as hanging.
#   usage: FUZZ_SECONDS=N FUZZ_JOBS=N tests/fuzz/run_all.sh BUILD_DIR
set -u

if [ $# -ne 1 ] || [ ! -d "$1" ]; then
    echo "usage: FUZZ_SECONDS=N $0 BUILD_DIR" >&2
    exit 2
fi
build_dir=$(cd "$1" && pwd)
seed_root=$(cd "$(dirname "$0")" && pwd)/corpus
seconds=${FUZZ_SECONDS:-60}
jobs=${FUZZ_JOBS:-1}
scratch_root=$build_dir/fuzz-scratch
# With more than one worker libFuzzer forks them and shares one corpus.
parallel=""
if [ "$jobs" -gt 1 ]; then parallel="-fork=$jobs"; fi

# fuzz_target TARGET: fuzzes it in its scratch folder; the status file there
# holds libFuzzer's exit status once it has ended.
fuzz_target() {
    target=$1
    name=$(basename "$target")
    scratch=$scratch_root/$name
    # $parallel is empty or one word.
    # shellcheck disable=SC2086
    (cd "$scratch/work" && "$target" -max_total_time="$seconds" -timeout=60 -rss_limit_mb=2048 $parallel \
        -artifact_prefix="$scratch/artifacts/" "$scratch/corpus" >"$scratch/fuzz.log" 2>&1)
    echo $? > "$scratch/status"
}

# report_target TARGET: what it did; fails when it failed.
report_target() {
    name=$(basename "$1")
    scratch=$scratch_root/$name
    log=$scratch/fuzz.log
    status=$(cat "$scratch/status")
    echo "== $name"
    grep -E '^#[0-9]+' "$log" | tail -n 1
    grep -E '^Done [0-9]+ runs' "$log" | tail -n 1
    if [ "$status" -ne 0 ]; then
        echo "!! $name failed with status $status; log: $log"
        grep -E 'ERROR|SUMMARY|runtime error|deadly signal' "$log" | head -n 5
        ls "$scratch/artifacts"
        return 1
    fi
    rm -rf "$scratch"
}

targets=""
for target in "$build_dir"/*_fuzz; do
    [ -f "$target" ] && [ -x "$target" ] || continue
    targets="$targets $target"
done
if [ -z "$targets" ]; then
    echo "no *_fuzz targets in $build_dir" >&2
    exit 2
fi

found=0
for target in $targets; do
    found=$((found + 1))
    name=$(basename "$target")
    scratch=$scratch_root/$name
    rm -rf "$scratch"
    mkdir -p "$scratch/corpus" "$scratch/work" "$scratch/artifacts"
    seeds=$seed_root/$name
    if [ "$name" = check_fuzz ]; then seeds=$seed_root/script_fuzz; fi
    if [ -d "$seeds" ]; then
        cp -R "$seeds/." "$scratch/corpus/"
    fi
    echo "== $name: $seconds s, $jobs worker(s), from $(ls "$scratch/corpus" | wc -l) seeds"
    fuzz_target "$target" &
done
wait

failed=0
for target in $targets; do
    report_target "$target" || failed=$((failed + 1))
done
rmdir "$scratch_root" 2>/dev/null

echo "== $found targets side by side, $failed failed"
[ $failed -eq 0 ]
