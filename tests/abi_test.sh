#!/bin/sh
# Checks the library's binary interface as the device's loader sees it: an ELF object of the
# target's kind, exactly the functions the public header declares, its own calls bound inside it,
# the platform's libraries and libc as its only dependencies, 64-bit file offsets in every file
# call it makes, its own SONAME, and a header that C callers can include.
# usage: abi_test.sh LIBRARY HEADER C_COMPILER READELF CLASS MACHINE [FLAGS]
#   CLASS and MACHINE are what `readelf -h` must show for the target (ELF32 and ARM), FLAGS a text
#   its Flags line must hold (Version5 EABI).
set -eu
if [ $# -lt 6 ]; then
    echo "usage: $0 LIBRARY HEADER C_COMPILER READELF CLASS MACHINE [FLAGS]" >&2
    exit 2
fi
lib=$1 header=$2 cc=$3 readelf=$4 class=$5 machine=$6 flags=${7:-}
failures=0

fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

elf_field() {
    echo "$elf_header" | sed -n "s/^ *$1: *//p"
}

# The device's loader takes only a little-endian shared object for its own processor.
elf_header=$("$readelf" -h -W "$lib")
[ "$(elf_field Class)" = "$class" ] || fail "ELF class is '$(elf_field Class)', expected $class"
case $(elf_field Data) in
    *"little endian") ;;
    *) fail "byte order is '$(elf_field Data)', expected little endian" ;;
esac
case $(elf_field Type) in
    DYN*) ;;
    *) fail "ELF type is '$(elf_field Type)', expected a shared object" ;;
esac
[ "$(elf_field Machine)" = "$machine" ] ||
    fail "machine is '$(elf_field Machine)', expected $machine"
case $(elf_field Flags) in
    *"$flags"*) ;;
    *) fail "ELF flags are '$(elf_field Flags)', expected $flags" ;;
esac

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

# The library's own calls are bound when it is linked. A dynamic relocation that names one of its
# functions would let the loader bind that call to whichever definition it finds first, a
# program's function of the same name included.
relocated=$("$readelf" -r -W "$lib" |
    awk '$1 ~ /^[0-9a-fA-F]+$/ && NF >= 5 { sub(/@.*/, "", $5); print $5 }' | sort -u)
bound_by_name=$(printf '%s\n' "$relocated" | grep -Fx "$declared" || true)
[ -z "$bound_by_name" ] ||
    fail "dynamic relocations name the library's own functions: $(echo $bound_by_name)"

# With 64-bit file offsets every file call goes to its 64-bit entry point; the 32-bit one refuses or
# misreports files of 2 GiB and more on a 32-bit device.
imported=$("$readelf" --dyn-syms -W "$lib" | awk '$7 == "UND" { print $8 }' | sed 's/@.*//')
narrow=""
for symbol in $imported; do
    case $symbol in
        alphasort | creat | fallocate | fgetpos | fopen | freopen | fseeko | fsetpos | fstat | \
            fstatat | fstatfs | fstatvfs | ftello | ftruncate | ftw | getrlimit | glob | lockf | \
            lseek | lstat | mkostemp | mkstemp | mmap | nftw | open | openat | posix_fadvise | \
            posix_fallocate | pread | preadv | pwrite | pwritev | readdir | readdir_r | scandir | \
            setrlimit | stat | statfs | statvfs | tmpfile | truncate)
            narrow="$narrow $symbol" ;;
    esac
done
[ -z "$narrow" ] || fail "file calls with 32-bit offsets:$narrow"

dynamic=$("$readelf" -d -W "$lib")
needed=$(echo "$dynamic" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' | sort)
# GNU libc keeps the stack protector's guard of 32-bit ARM in its dynamic loader (bionic keeps it
# in libc), so there the loader is a dependency too, for that one symbol and nothing else.
loader=$(echo "$needed" | grep '^ld-linux[-a-z0-9_]*\.so\.[0-9]*$' || true)
if [ -n "$loader" ]; then
    # Each version that the library needs, as "index file", and each imported symbol's index.
    loader_versions=$("$readelf" -V -W "$lib" | awk -v loader="$loader" '
        / File: / { for (i = 1; i <= NF; i++) if ($i == "File:") file = $(i + 1) }
        / Name: .* Version: / && file == loader { print $NF }')
    from_loader=$("$readelf" --dyn-syms -W "$lib" | awk -v versions=" $(echo $loader_versions) " '
        $7 == "UND" && $NF ~ /^\([0-9]+\)$/ {
            index_ = substr($NF, 2, length($NF) - 2)
            if (index(versions, " " index_ " ")) { sub(/@.*/, "", $8); print $8 }
        }' | sort -u)
    [ -n "$from_loader" ] && [ "$from_loader" = "__stack_chk_guard" ] ||
        fail "needs $loader for [$(echo $from_loader)], expected only the stack guard"
fi
expected_needed=$(printf '%s\n' dadureraviravize.so libc libcutils.so)
needed_kinds=$(echo "$needed" | grep -Fvx "$loader" |
    sed 's/^libc\.so\(\.[0-9]*\)\{0,1\}$/libc/' | sort)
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
    echo "ABI holds: $class $machine, $count functions, NEEDED [$(echo $needed)], SONAME $soname"
fi
[ "$failures" -eq 0 ]
