#!/bin/sh
# Runs every libFuzzer target BUILD_DIR/*_fuzz for FUZZ_SECONDS (60 by
# default), each from a scratch copy of its seeds in
# tests/fuzz/corpus/<name>/ so the seeds under version control never change,
# and in a working directory of its own for whatever files it writes.
# Exits non-zero when any target reports a crash, leak or sanitizer error.
# A script may legitimately convert 500 frames and save them many times, so
# only a unit slower than a minute counts as hanging.
#   usage: FUZZ_SECONDS=N tests/fuzz/run_all.sh BUILD_DIR
set -u

if [ $# -ne 1 ] || [ ! -d "$1" ]; then
    echo "usage: FUZZ_SECONDS=N $0 BUILD_DIR" >&2
    exit 2
fi
build_dir=$(cd "$1" && pwd)
seed_root=$(cd "$(dirname "$0")" && pwd)/corpus
seconds=${FUZZ_SECONDS:-60}
scratch_root=$build_dir/fuzz-scratch

found=0
failed=0
for target in "$build_dir"/*_fuzz; do
    [ -f "$target" ] && [ -x "$target" ] || continue
    found=$((found + 1))
    name=$(basename "$target")
    scratch=$scratch_root/$name
    rm -rf "$scratch"
    mkdir -p "$scratch/corpus" "$scratch/work" "$scratch/artifacts"
    if [ -d "$seed_root/$name" ]; then
        cp -R "$seed_root/$name/." "$scratch/corpus/"
    fi
    echo "== $name: $seconds s from $(ls "$scratch/corpus" | wc -l) seeds"
    log=$scratch/fuzz.log
    (cd "$scratch/work" && "$target" -max_total_time="$seconds" -timeout=60 -rss_limit_mb=2048 \
        -artifact_prefix="$scratch/artifacts/" "$scratch/corpus" >"$log" 2>&1)
    status=$?
    grep -E '^#[0-9]+[[:space:]]+DONE' "$log" | tail -n 1
    grep -E '^Done [0-9]+ runs' "$log" | tail -n 1
    if [ $status -ne 0 ]; then
        failed=$((failed + 1))
        echo "!! $name failed with status $status; log: $log"
        grep -E 'ERROR|SUMMARY|runtime error|deadly signal' "$log" | head -n 5
        ls "$scratch/artifacts"
    fi
done

if [ $found -eq 0 ]; then
    echo "no *_fuzz targets in $build_dir" >&2
    exit 2
fi
echo "== $found targets, $failed failed"
[ $failed -eq 0 ]
