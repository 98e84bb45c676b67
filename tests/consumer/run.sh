#!/bin/sh
# usage: tests/consumer/run.sh BUILD_DIR VERSION C_COMPILER CXX_COMPILER READELF WERROR
# Installs the library from BUILD_DIR as a package is made, staged under DESTDIR and then put
# where its prefix says; looks up each function's man page in it; builds the consumer programs
# against it through pkg-config, found through a relative PKG_CONFIG_PATH; then moves the installed
# tree elsewhere and builds them through the CMake package. Checks every RUNPATH, and runs each
# program on the sample device in a device root, with LD_LIBRARY_PATH only where the docs say a
# program needs it. WERROR (on or off) makes the programs' warnings errors.
set -eu
usage() {
    echo "usage: $0 BUILD_DIR VERSION C_COMPILER CXX_COMPILER READELF WERROR" >&2
    exit 2
}
[ $# -eq 6 ] || usage
build=$1 version=$2 cc=$3 cxx=$4 readelf=$5
case $6 in
on) werror=-Werror ;;
off) werror="" ;;
*) usage ;;
esac
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/rodevirevi-consumer.XXXXXX")
trap 'rm -rf -- "$work"' EXIT
unset LD_LIBRARY_PATH
failures=0
device=$root/examples/device

fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

# run_on_device EXPECTED COMMAND [ARG...]: runs COMMAND on the sample device and wants the output
# EXPECTED.
run_on_device() {
    expected=$1
    shift
    got=$("$root/tools/device-root" --nvram "$device/nvram" --read-only \
        --props "$device/build.prop" -- "$@" 2>&1) || fail "$*: exit $?"
    [ "$got" = "$expected" ] || fail "$* printed [$got], expected [$expected]"
}

# check_runpath ARG...: runpath_test.py with ARG, which must find no fault.
check_runpath() {
    python3 "$here/../runpath_test.py" --readelf "$readelf" "$@" >"$work/runpath.log" ||
        fail "a RUNPATH fault in $*: $(grep FAIL "$work/runpath.log")"
}

expected_c=$(printf 'c product quarra\nc imei 352099001761481')
expected_cpp=$(printf 'c++ secure yes\nc++ bt-mac 02:1a:2b:3c:4d:5e')

prefix=$work/prefix
DESTDIR=$work/staged cmake --install "$build" --prefix "$prefix" >/dev/null
mv "$work/staged$prefix" "$prefix"

pc=$(find "$prefix" -name rodevirevi.pc)
libdir=$(dirname "$(dirname "$pc")")
# The stand-ins keep to a folder of their own, where nothing that looks for the platform's
# libraries in the library folder finds them.
for stand_in in libcutils.so dadureraviravize.so; do
    found=$(find "$prefix" -name "$stand_in")
    [ "$found" = "$libdir/rodevirevi/$stand_in" ] ||
        fail "$stand_in installed as [$found], expected only $libdir/rodevirevi/$stand_in"
done
[ -f "$prefix/share/man/man1/rodevirevi.1" ] || fail "no man page in share/man/man1"

# `man FUNCTION` finds the page of every function the installed header declares: man-db's man, or
# mandoc's where that is all there is (Debian names it mman).
echo "== man -M $prefix/share/man FUNCTION"
if command -v man >/dev/null; then
    man="man"
elif command -v mman >/dev/null; then
    man="mman"
else
    man=""
    fail "neither man (Debian package man-db) nor mman (mandoc) found"
fi
functions=$(sed -n 's/^RODEVIREVI_API [^(]*[ *]\([a-z_0-9]*\)(.*/\1/p' \
    "$prefix/include/rodevirevi.h")
[ -n "$functions" ] || fail "no functions found in the installed header"
if [ -n "$man" ]; then
    backspace=$(printf '\b')
    failures_before=$failures
    for function in $functions; do
        # The rendered SYNOPSIS, without overstrike, holds the function's prototype.
        page=$(MANPAGER=cat MANWIDTH=120 "$man" -M "$prefix/share/man" 3 "$function" 2>/dev/null |
            sed "s/.$backspace//g")
        echo "$page" | grep -q "^ *$function(.*);\$" ||
            fail "$man -M $prefix/share/man 3 $function shows no synopsis of $function"
    done
    [ "$failures" -ne "$failures_before" ] ||
        echo "$man finds the page of each of the $(echo "$functions" | wc -l) functions"
fi

# Through a PKG_CONFIG_PATH relative to the working folder, the .pc file still names the absolute
# prefix that the install was given, without the staging folder, and adds no search path: the C
# program is linked with the RUNPATH that the docs give, the libdir, and the C++ program with none,
# so that it needs LD_LIBRARY_PATH. Either finds the stand-ins through the library's own RUNPATH.
echo "== through pkg-config --cflags --libs rodevirevi, PKG_CONFIG_PATH relative"
cd "$work"
export PKG_CONFIG_PATH="${libdir#"$work/"}/pkgconfig"
pc_version=$(pkg-config --modversion rodevirevi)
[ "$pc_version" = "$version" ] || fail "rodevirevi.pc has version $pc_version, expected $version"
pc_libdir=$(pkg-config --variable=libdir rodevirevi)
[ "$pc_libdir" = "$libdir" ] || fail "rodevirevi.pc has the libdir $pc_libdir, expected $libdir"
flags=$(pkg-config --cflags --libs rodevirevi)
echo "$flags"
mkdir -p "$work/pc-app/bin"
# shellcheck disable=SC2086 # the flags are words for the compiler
"$cc" -std=c99 -Wall -Wextra -Wpedantic $werror "$here/consumer.c" $flags \
    -Wl,-rpath,"$pc_libdir" -o "$work/pc-app/bin/consumer_c"
# shellcheck disable=SC2086
"$cxx" -std=c++17 -Wall -Wextra -Wpedantic $werror "$here/consumer.cpp" $flags \
    -o "$work/pc-app/bin/consumer_cpp"
cd "$root"
check_runpath --forbid "$libdir/rodevirevi" "$work/pc-app"
! "$readelf" -d "$work/pc-app/bin/consumer_cpp" | grep -q 'R\(UN\)\{0,1\}PATH' ||
    fail "the .pc file gave consumer_cpp a search path: $("$readelf" -d \
        "$work/pc-app/bin/consumer_cpp" | grep PATH)"
run_on_device "$expected_c" "$work/pc-app/bin/consumer_c"
run_on_device "$expected_cpp" env LD_LIBRARY_PATH="$libdir" "$work/pc-app/bin/consumer_cpp"

# Installed in one place and used from another: nothing but the .pc file names the prefix, and
# pkg-config is told the new one.
moved=$work/moved
mv "$prefix" "$moved"
libdir=$moved${libdir#"$prefix"}
PKG_CONFIG_PATH=$libdir/pkgconfig
pc_libdir=$(pkg-config --define-variable=prefix="$moved" --variable=libdir rodevirevi)
[ "$pc_libdir" = "$libdir" ] ||
    fail "pkg-config --define-variable=prefix=$moved gives the libdir $pc_libdir, expected $libdir"

echo "== through find_package(rodevirevi CONFIG REQUIRED), the installed tree moved"
cmake -S "$here" -B "$work/cmake-build" -G Ninja -Wno-dev \
    -DCMAKE_C_COMPILER="$cc" -DCMAKE_CXX_COMPILER="$cxx" \
    -DCMAKE_C_FLAGS="$werror" -DCMAKE_CXX_FLAGS="$werror" \
    -DCMAKE_PREFIX_PATH="$moved" -DCMAKE_INSTALL_PREFIX="$work/cmake-app" \
    -DRODEVIREVI_VERSION_WANTED="$version" >"$work/cmake.log" 2>&1 || {
    cat "$work/cmake.log"
    exit 1
}
cmake --build "$work/cmake-build" >"$work/build.log" 2>&1 || {
    cat "$work/build.log"
    exit 1
}
cmake --install "$work/cmake-build" >/dev/null
if cmake -S "$here" -B "$work/too-new" -G Ninja -DCMAKE_PREFIX_PATH="$moved" \
    -DRODEVIREVI_VERSION_WANTED="$((${version%%.*} + 1)).0" >/dev/null 2>&1; then
    fail "the package accepted a request for the next major version"
fi

echo "== RUNPATH of the installed tree and of the programs, built and installed"
check_runpath "$moved"
# Only the library's own RUNPATH leads to the stand-ins.
check_runpath --forbid "$libdir/rodevirevi" "$work/cmake-build" "$work/cmake-app"
run_on_device "$expected_c" "$work/cmake-app/bin/consumer_c"
run_on_device "$expected_cpp" "$work/cmake-app/bin/consumer_cpp"
# The installed tool, too, finds the library and the stand-ins from the moved tree by itself.
run_on_device quarra "$moved/bin/rodevirevi" get product

if [ "$failures" -eq 0 ]; then
    echo "consumers from C and C++, through pkg-config and through CMake from a moved tree, run"
fi
[ "$failures" -eq 0 ]
