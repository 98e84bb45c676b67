#!/bin/sh
# usage: tests/consumer/run.sh BUILD_DIR VERSION C_COMPILER CXX_COMPILER READELF
# Installs the library from BUILD_DIR into a temporary prefix, moves the installed tree elsewhere,
# looks up each function's man page in it, builds the consumer programs against it through the
# CMake package and through pkg-config, checks their RUNPATH, and runs each of them on the sample
# device in a device root, without LD_LIBRARY_PATH.
set -eu
if [ $# -ne 5 ]; then
    echo "usage: $0 BUILD_DIR VERSION C_COMPILER CXX_COMPILER READELF" >&2
    exit 2
fi
build=$1 version=$2 cc=$3 cxx=$4 readelf=$5
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/rodevirevi-consumer.XXXXXX")
trap 'rm -rf -- "$work"' EXIT
unset LD_LIBRARY_PATH
failures=0

fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

# Installed in one place and used from another: nothing in the package may name where it was put.
cmake --install "$build" --prefix "$work/staged" >/dev/null
mv "$work/staged" "$work/prefix"
prefix=$work/prefix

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
    man=man
elif command -v mman >/dev/null; then
    man=mman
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

echo "== through find_package(rodevirevi CONFIG REQUIRED)"
cmake -S "$here" -B "$work/cmake-build" -G Ninja -Wno-dev \
    -DCMAKE_C_COMPILER="$cc" -DCMAKE_CXX_COMPILER="$cxx" \
    -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_INSTALL_PREFIX="$work/cmake-app" \
    -DRODEVIREVI_VERSION_WANTED="$version" >"$work/cmake.log" 2>&1 || {
    cat "$work/cmake.log"
    exit 1
}
cmake --build "$work/cmake-build" >"$work/build.log" 2>&1 || {
    cat "$work/build.log"
    exit 1
}
cmake --install "$work/cmake-build" >/dev/null
if cmake -S "$here" -B "$work/too-new" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" \
    -DRODEVIREVI_VERSION_WANTED="$((${version%%.*} + 1)).0" >/dev/null 2>&1; then
    fail "the package accepted a request for the next major version"
fi

echo "== through pkg-config --cflags --libs rodevirevi"
export PKG_CONFIG_PATH="$libdir/pkgconfig"
pc_version=$(pkg-config --modversion rodevirevi)
[ "$pc_version" = "$version" ] || fail "rodevirevi.pc has version $pc_version, expected $version"
flags=$(pkg-config --cflags --libs rodevirevi)
echo "$flags"
mkdir -p "$work/pc-app/bin"
# shellcheck disable=SC2086 # the flags are words for the compiler
"$cc" -std=c99 -Wall -Wextra -Wpedantic -Werror "$here/consumer.c" $flags \
    -o "$work/pc-app/bin/consumer_c"
# shellcheck disable=SC2086
"$cxx" -std=c++17 -Wall -Wextra -Wpedantic -Werror "$here/consumer.cpp" $flags \
    -o "$work/pc-app/bin/consumer_cpp"

echo "== RUNPATH of the installed tree and of the programs, built and installed"
python3 "$here/../runpath_test.py" --readelf "$readelf" "$prefix" >"$work/runpath.log" ||
    fail "the installed tree has a RUNPATH fault: $(grep FAIL "$work/runpath.log")"
# Only the library's own RUNPATH leads to the stand-ins.
python3 "$here/../runpath_test.py" --readelf "$readelf" --forbid "$libdir/rodevirevi" \
    "$work/cmake-build" "$work/cmake-app" "$work/pc-app" >"$work/runpath.log" ||
    fail "a program has a RUNPATH fault: $(grep FAIL "$work/runpath.log")"

expected_c=$(printf 'c product quarra\nc imei 352099001761481')
expected_cpp=$(printf 'c++ secure yes\nc++ bt-mac 02:1a:2b:3c:4d:5e')
device=$root/examples/device
for app in cmake-app pc-app; do
    for program in consumer_c consumer_cpp; do
        binary=$work/$app/bin/$program
        if [ "$program" = consumer_c ]; then expected=$expected_c; else expected=$expected_cpp; fi
        got=$("$root/tools/device-root" --nvram "$device/nvram" --read-only \
            --props "$device/build.prop" -- "$binary" 2>&1) || fail "$app/$program: exit $?"
        [ "$got" = "$expected" ] ||
            fail "$app/$program printed [$got], expected [$expected]"
    done
done

# The installed tool, too, finds the library and the stand-ins from the moved prefix by itself.
got=$("$root/tools/device-root" --nvram "$device/nvram" --read-only \
    --props "$device/build.prop" -- "$prefix/bin/rodevirevi" get product 2>&1) ||
    fail "installed rodevirevi: exit $?"
[ "$got" = quarra ] || fail "installed rodevirevi printed [$got], expected [quarra]"

if [ "$failures" -eq 0 ]; then
    echo "consumers from C and C++, through CMake and pkg-config, run from a moved prefix"
fi
[ "$failures" -eq 0 ]
