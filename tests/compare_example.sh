#!/bin/sh
# Converts the bundled example with two builds of the tool, each in a fresh
# copy of examples/, then lists and unpacks its ball.pics with each, and
# fails unless every file they write and every byte they print are the same.
#   usage: tests/compare_example.sh REFERENCE_TOOL OTHER_TOOL [RUNNER]
# RUNNER, when given, starts OTHER_TOOL (cmake/wine-run.sh for a .exe).
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
reference=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
other=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")
runner=""
if [ $# -ge 3 ]; then runner=$(cd "$(dirname "$3")" && pwd)/$(basename "$3"); fi
work=$(mktemp -d "${TMPDIR:-/tmp}/cgreel-compare-XXXXXX")
trap 'rm -rf "$work"' EXIT

# convert NAME COMMAND...: the example converted in $work/NAME, its console
# bytes and exit status in $work/NAME.console.
convert() {
    dir=$work/$1
    shift
    mkdir -p "$dir"
    cp -R "$root/examples/." "$dir/"
    mkdir -p "$dir/previews"
    status=0
    (cd "$dir" && LC_ALL=C "$@" demo.txt >"$dir.console") || status=$?
    echo "exit $status" >>"$dir.console"
    for tool in "--info ball.pics" "--unpack ball.pics unpacked"; do
        status=0
        # $tool is two or three words on purpose.
        # shellcheck disable=SC2086
        (cd "$dir" && "$@" $tool >>"$dir.console") || status=$?
        echo "exit $status" >>"$dir.console"
    done
}

convert reference "$reference"
if [ -n "$runner" ]; then
    convert other "$runner" "$other"
else
    convert other "$other"
fi
if diff -r "$work/reference" "$work/other" && cmp "$work/reference.console" "$work/other.console"; then
    echo "example: $(find "$work/other" -type f | wc -l) files and $(wc -c <"$work/other.console") console bytes the same"
else
    echo "example differs between $1 and $2" >&2
    exit 1
fi
