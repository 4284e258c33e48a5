#!/bin/sh
# Runs a Windows program under Wine, quietly, in the Wine prefix of the build
# folder it lives in (made once by `make windows` with wineboot -i).
#   usage: cmake/wine-run.sh PROGRAM.exe [ARGUMENTS...]
# WINEPREFIX, when set, is used as it is.
program=$1
if [ -z "${WINEPREFIX:-}" ]; then
    build_dir=$(cd "$(dirname "$program")" && pwd)
    while [ "$build_dir" != / ] && [ ! -f "$build_dir/CMakeCache.txt" ]; do build_dir=$(dirname "$build_dir"); done
    export WINEPREFIX="$build_dir/wine-prefix"
fi
export WINEDEBUG=-all
wine=$(command -v wine64 || command -v wine || echo /usr/lib/wine/wine64)
exec "$wine" "$@"
