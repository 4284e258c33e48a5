#!/bin/sh
# Checks what `make package` built. The Debian package is unpacked with
# dpkg -x and the Windows zip with cmake, each into a scratch folder; each
# must hold its files, and the example converted, listed and unpacked with
# the unpacked tool (the .exe under Wine, in the prefix `make windows`
# made) must give every file and console byte that build/cgreel gives.
#   usage: tests/check_packages.sh   (after make windows and make package)
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
version=$(build/cgreel --version | tr -d '\r' | cut -d ' ' -f 2)
work=$(mktemp -d "${TMPDIR:-/tmp}/cgreel-packages-XXXXXX")
trap 'rm -rf "$work"' EXIT

# holds FOLDER FILE...: fails unless FOLDER holds every FILE.
holds() {
    folder=$1
    shift
    for file in "$@"; do
        if [ ! -f "$folder/$file" ]; then
            echo "$folder: $file missing" >&2
            exit 1
        fi
    done
}

deb=$work/deb
package=build-package/cgreel_${version}_$(dpkg --print-architecture).deb
dpkg -x "$package" "$deb"
holds "$deb" usr/bin/cgreel usr/share/man/man1/cgreel.1.gz usr/share/doc/cgreel/README.md
zcat "$deb/usr/share/man/man1/cgreel.1.gz" > "$work/cgreel.1"
manual_warnings=$(groff -man -ww -z "$work/cgreel.1" 2>&1)
if [ -n "$manual_warnings" ]; then
    echo "$manual_warnings" >&2
    exit 1
fi
# Where lintian is installed, the package must not fall back into what it
# once reported: a manual page left uncompressed, a binary with its symbols,
# no paragraph under the summary.
if command -v lintian > /dev/null 2>&1; then
    kept_tags=uncompressed-manual-page,unstripped-binary-or-object,extended-description-is-empty
    if ! lintian_report=$(lintian --tags "$kept_tags" "$package" 2> "$work/lintian-errors") ||
        [ -n "$lintian_report" ]; then
        echo "$package: lintian:" >&2
        echo "$lintian_report" >&2
        cat "$work/lintian-errors" >&2
        exit 1
    fi
fi
tests/compare_example.sh build/cgreel "$deb/usr/bin/cgreel"

(cd "$work" && cmake -E tar xf "$root/build-package/cgreel-${version}-windows-x86_64.zip")
zip=$work/cgreel-${version}-windows-x86_64
holds "$zip" cgreel.exe README.txt LICENSE.txt MANUAL.txt examples/demo.txt
cmp examples/demo.txt "$zip/examples/demo.txt"
diff -r examples/pictures "$zip/examples/pictures"
if [ ! -d "$zip/examples/previews" ]; then
    echo "$zip: examples/previews missing" >&2
    exit 1
fi
WINEPREFIX=$root/build-windows/wine-prefix tests/compare_example.sh build/cgreel "$zip/cgreel.exe" cmake/wine-run.sh
echo "packages: cgreel_${version} and cgreel-${version}-windows-x86_64.zip hold their files and convert the example"
