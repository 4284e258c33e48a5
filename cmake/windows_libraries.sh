#!/bin/sh
# Builds libjpeg-turbo and libspng for the Windows cross-build from Debian's
# own source packages, at exactly the versions installed for the Linux build,
# with Debian's patches applied, so that cgreel.exe decodes every picture to
# the same pixels as the Linux cgreel. Debian ships neither library for
# MinGW-w64. cmake/windows_libraries.cmake runs it at every configure, so a
# run that finds everything built returns at once.
#   usage: cmake/windows_libraries.sh CACHE_DIR
# CACHE_DIR (the build folder's debian-sources) receives the source packages,
# their builds, and prefix/ with the headers and static libraries.
# apt runs with a configuration of its own under CACHE_DIR/apt: the system's
# package lists, caches and sources stay as they are.
set -eu

JPEG_PACKAGE=libjpeg62-turbo-dev
SPNG_PACKAGE=libspng-dev
UPGRADE_COMMAND="apt-get install --only-upgrade $JPEG_PACKAGE $SPNG_PACKAGE"
CROSS_CC=x86_64-w64-mingw32-gcc-posix
CROSS_AR=x86_64-w64-mingw32-ar
# Debian builds libspng as C99 with its SIMD filters turned off.
SPNG_CFLAGS="-std=c99 -O2 -DSPNG_STATIC -DSPNG_DISABLE_OPT"

fail() {
    printf 'windows_libraries.sh: %s\n' "$*" >&2
    exit 1
}

[ $# -eq 1 ] || fail "usage: windows_libraries.sh CACHE_DIR"
mkdir -p "$1"
cache_dir=$(cd "$1" && pwd)
script=$(cd "$(dirname "$0")" && pwd)/$(basename "$0")
toolchain_file=$(dirname "$script")/mingw-w64-x86_64.cmake
prefix=$cache_dir/prefix
apt_dir=$cache_dir/apt
stamp_dir=$cache_dir/stamps
log_dir=$cache_dir/logs
# A change to this script rebuilds both libraries, since their flags live here.
recipe=$(cksum <"$script")

# quietly LOG COMMAND...: runs COMMAND with its output in LOG, shown only when
# it fails.
quietly() {
    log=$1
    shift
    if ! "$@" >"$log" 2>&1; then
        tail -n 40 "$log" >&2
        fail "failed: $* (the whole output is in $log)"
    fi
}

require_command() {
    command -v "$1" >/dev/null 2>&1 || fail "$1 is missing: apt-get install $2"
}

# installed_source PACKAGE: "SOURCE_PACKAGE SOURCE_VERSION" of an installed
# Debian package.
installed_source() {
    dpkg-query -W -f '${db:Status-Status} ${source:Package} ${source:Version}\n' "$1" 2>/dev/null |
        sed -n '1s/^installed //p' | grep . ||
        fail "$1 is not installed, and the Windows build takes its version from it: apt-get install $1"
}

# ---- A private apt that knows the Debian source packages -------------------

# The system's apt sources as deb-src entries in deb822 form: every deb822
# .sources file and every one-line .list entry, each repository once.
derive_source_entries() {
    awk '
        function emit(uris, suites, components, signed_by,    stanza) {
            if (uris == "" || suites == "") return
            stanza = "Types: deb-src\nURIs: " uris "\nSuites: " suites
            if (components != "") stanza = stanza "\nComponents: " components
            if (signed_by ~ /^\n/) stanza = stanza "\nSigned-By:" signed_by
            else if (signed_by != "") stanza = stanza "\nSigned-By: " signed_by
            if (stanza in seen) return
            seen[stanza] = 1
            printf "%s\n\n", stanza
        }
        function trim(text) {
            sub(/^[ \t]+/, "", text)
            sub(/[ \t]+$/, "", text)
            return text
        }
        function is_deb(types) {
            return (" " types " ") ~ /[ \t]deb(-src)?[ \t]/
        }
        function end_stanza() {
            if (is_deb(field["types"]) && tolower(field["enabled"]) != "no")
                emit(field["uris"], field["suites"], field["components"], field["signed-by"])
            split("", field)
            name = ""
        }
        FNR == 1 { end_stanza() }
        FILENAME ~ /\.list$/ {
            line = $0
            sub(/#.*/, "", line)
            if (split(line, word) < 3 || (word[1] != "deb" && word[1] != "deb-src")) next
            options = ""
            rest = trim(substr(line, index(line, word[1]) + length(word[1])))
            if (rest ~ /^\[/) {
                options = substr(rest, 2, index(rest, "]") - 2)
                rest = trim(substr(rest, index(rest, "]") + 1))
            }
            signed_by = ""
            if (match(options, /signed-by=[^ \t]+/))
                signed_by = substr(options, RSTART + 10, RLENGTH - 10)
            count = split(rest, word)
            components = ""
            for (i = 3; i <= count; i++) components = components (i > 3 ? " " : "") word[i]
            emit(word[1], word[2], components, signed_by)
            next
        }
        /^#/ { next }
        /^[ \t]*$/ { end_stanza(); next }
        /^[ \t]/ {
            # A folded line: the key block of an inline Signed-By keeps its lines.
            if (name == "signed-by") field[name] = field[name] "\n" $0
            else if (name != "") field[name] = field[name] " " trim($0)
            next
        }
        {
            name = tolower(trim(substr($0, 1, index($0, ":") - 1)))
            field[name] = trim(substr($0, index($0, ":") + 1))
        }
        END { end_stanza() }
    ' "$@"
}

system_source_files() {
    source_list=
    source_parts=
    eval "$(apt-config shell source_list Dir::Etc::SourceList/f source_parts Dir::Etc::SourceParts/d)"
    for file in "$source_list" "$source_parts"*.list "$source_parts"*.sources; do
        if [ -f "$file" ]; then printf '%s\n' "$file"; fi
    done
}

write_private_apt_setup() {
    rm -rf "$apt_dir"
    mkdir -p "$apt_dir/sources.list.d" "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial"
    # Update hooks of the system (PackageKit, AppStream) would refresh the
    # system's own caches from these private lists.
    printf '#clear APT::Update::Pre-Invoke;\n#clear APT::Update::Post-Invoke;\n#clear APT::Update::Post-Invoke-Success;\n' \
        >"$apt_dir/apt.conf"
    files=$(system_source_files)
    [ -n "$files" ] || fail "apt has no sources on this machine to take Debian's source packages from"
    # One file name a line; none of apt's has a space.
    # shellcheck disable=SC2086
    derive_source_entries $files >"$apt_dir/sources.list.d/debian-sources.sources"
    [ -s "$apt_dir/sources.list.d/debian-sources.sources" ] ||
        fail "none of apt's sources ($files) names a Debian archive to take source packages from"
}

# private_apt COMMAND ARGUMENTS...: apt-get or apt-cache on the private lists.
# apt drops to its _apt user for downloads only when run as root, and that
# user may not reach a build folder (under /root, say): downloads run as the
# caller instead, into folders that are the caller's.
private_apt() {
    tool=$1
    shift
    "$tool" -c "$apt_dir/apt.conf" \
        -o Dir::Etc::SourceList="$apt_dir/sources.list" \
        -o Dir::Etc::SourceParts="$apt_dir/sources.list.d" \
        -o Dir::State::Lists="$apt_dir/lists" \
        -o Dir::Cache="$apt_dir/cache" \
        -o APT::Sandbox::User="$(id -un)" \
        "$@"
}

apt_is_ready=false
prepare_private_apt() {
    if [ "$apt_is_ready" = true ]; then return; fi
    require_command dpkg-source dpkg-dev
    echo "-- Reading the lists of Debian's source packages"
    write_private_apt_setup
    quietly "$log_dir/apt-update.log" private_apt apt-get update
    apt_is_ready=true
}

# ---- One library: fetched, built, stamped ---------------------------------

# fetch_source SOURCE_PACKAGE VERSION SOURCE_DIR: the source package,
# unpacked and patched by apt-get source into SOURCE_DIR, in CACHE_DIR.
fetch_source() {
    if ! private_apt apt-cache showsrc --only-source "$1" 2>/dev/null | grep -qx "Version: $2"; then
        grep '^[WE]:' "$log_dir/apt-update.log" >&2 || true
        fail "Debian's archive no longer has $1 $2, the version installed for the Linux build, so the Windows build cannot match it. Upgrade the Linux packages ($UPGRADE_COMMAND) and run again."
    fi
    echo "-- Fetching $1 $2 from Debian's source packages"
    rm -rf "$3"
    (cd "$cache_dir" && quietly "$log_dir/$1-source.log" private_apt apt-get source --only-source "$1=$2")
    [ -d "$3" ] || fail "apt-get source $1=$2 left no $3"
}

# build_libjpeg_turbo NAME SOURCE_DIR, and build_libspng alike: the library
# built, and installed into the prefix.
build_libjpeg_turbo() {
    require_command nasm nasm
    build=$cache_dir/build/$1
    rm -rf "$build"
    quietly "$log_dir/$1-configure.log" cmake -S "$2" -B "$build" \
        -DCMAKE_TOOLCHAIN_FILE="$toolchain_file" -DCMAKE_BUILD_TYPE=Release \
        -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DREQUIRE_SIMD=ON -DWITH_TURBOJPEG=ON \
        -DCMAKE_INSTALL_PREFIX="$prefix"
    quietly "$log_dir/$1-build.log" cmake --build "$build" -j "$(nproc)"
    quietly "$log_dir/$1-install.log" cmake --install "$build"
}

# libspng is one C file: compiled here, it needs no C compiler in the project.
build_libspng() {
    build=$cache_dir/build/$1
    rm -rf "$build"
    mkdir -p "$build" "$prefix/include" "$prefix/lib"
    # SPNG_CFLAGS is several flags on purpose.
    # shellcheck disable=SC2086
    quietly "$log_dir/$1-build.log" "$CROSS_CC" $SPNG_CFLAGS -c "$2/spng/spng.c" -o "$build/spng.o"
    rm -f "$prefix/lib/libspng.a"
    quietly "$log_dir/$1-archive.log" "$CROSS_AR" rcs "$prefix/lib/libspng.a" "$build/spng.o"
    cp "$2/spng/spng.h" "$prefix/include/"
}

# provide_library INSTALLED_PACKAGE BUILD_FUNCTION LIBRARY: the library
# built from the source of INSTALLED_PACKAGE unless its stamp says it is.
provide_library() {
    installed=$(installed_source "$1")
    source_package=${installed% *}
    version=${installed#* }
    upstream=${version#*:}
    upstream=${upstream%-*}
    source_dir=$cache_dir/$source_package-$upstream
    stamp=$stamp_dir/$source_package-$(printf '%s' "$version" | tr ':' '_')
    if [ -f "$prefix/lib/$3" ] && [ -f "$stamp.built" ] && [ "$(cat "$stamp.built")" = "$recipe" ]; then return; fi
    if [ ! -f "$stamp.fetched" ] || [ ! -d "$source_dir" ]; then
        prepare_private_apt
        fetch_source "$source_package" "$version" "$source_dir"
        : >"$stamp.fetched"
    fi
    echo "-- Building $source_package $version for Windows"
    rm -f "$stamp.built"
    "$2" "$source_package" "$source_dir"
    printf '%s\n' "$recipe" >"$stamp.built"
}

require_command "$CROSS_CC" "gcc-mingw-w64-x86-64-posix"
mkdir -p "$stamp_dir" "$log_dir"
provide_library "$JPEG_PACKAGE" build_libjpeg_turbo libjpeg.a
provide_library "$SPNG_PACKAGE" build_libspng libspng.a
