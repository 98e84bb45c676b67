#!/bin/sh
# Checks the library's binary interface as the device's loader sees it: exactly the functions the
# public header declares, the platform's libraries and libc as its only dependencies, its own
# SONAME, and a header that C callers can include.
# usage: abi_test.sh LIBRARY HEADER C_COMPILER [READELF]
set -eu
lib=$1 header=$2 cc=$3 readelf=${4:-readelf}
failures=0

fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

declared=$(sed -n 's/^RODEVIREVI_API [^(]*[ *]\([a-z_0-9]*\)(.*/\1/p' "$header" | sort)
[ -n "$declared" ] || fail "no functions found in $header"

# Name, type and binding of every symbol the library defines for others.
exported=$("$readelf" --dyn-syms -W "$lib" |
    awk '$7 != "UND" && ($5 == "GLOBAL" || $5 == "WEAK" || $5 == "UNIQUE") { print $8, $4 }')
exported_names=$(echo "$exported" | sed 's/ .*//; s/@.*//' | sort)
if [ "$exported_names" != "$declared" ]; then
    fail "exported symbols differ from the header's functions"
    echo "$declared" > abi_declared.txt
    echo "$exported_names" > abi_exported.txt
    diff abi_declared.txt abi_exported.txt | sed 's/^/    /' || true
    rm -f abi_declared.txt abi_exported.txt
fi
not_functions=$(echo "$exported" | awk '$2 != "FUNC"')
[ -z "$not_functions" ] || fail "exported symbols that are not functions: $not_functions"
versioned=$(echo "$exported" | grep '@' || true)
[ -z "$versioned" ] || fail "symbol versions are not part of the interface: $versioned"

dynamic=$("$readelf" -d -W "$lib")
needed=$(echo "$dynamic" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' | sort)
expected_needed=$(printf '%s\n' dadureraviravize.so libc libcutils.so)
needed_kinds=$(echo "$needed" | sed 's/^libc\.so\(\.[0-9]*\)\{0,1\}$/libc/' | sort)
[ "$needed_kinds" = "$expected_needed" ] ||
    fail "NEEDED is [$(echo $needed)], expected libcutils.so, dadureraviravize.so and libc"
soname=$(echo "$dynamic" | sed -n 's/.*(SONAME).*\[\(.*\)\]/\1/p')
[ "$soname" = "librodevirevi.so" ] || fail "SONAME is '$soname', expected librodevirevi.so"

if ! printf '#include "%s"\n' "$header" |
    "$cc" -std=c99 -pedantic-errors -Wall -Wextra -Werror -fsyntax-only -x c -; then
    fail "the public header does not compile as C99"
fi

count=$(echo "$declared" | wc -l)
if [ "$failures" -eq 0 ]; then
    echo "ABI holds: $count functions, NEEDED [$(echo $needed)], SONAME $soname"
fi
[ "$failures" -eq 0 ]
