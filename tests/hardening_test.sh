#!/bin/sh
# Checks with Debian's hardening-check that the library and the tool carry the hardening that
# Android gives every module: stack protector, FORTIFY, read-only relocations, immediate binding,
# position independence; and, which hardening-check does not look at, a stack that is not
# executable.
# usage: hardening_test.sh HARDENING_CHECK READELF OBJDUMP FORTIFY LIBRARY TOOL
#   READELF and OBJDUMP are the target's, which hardening-check then runs in place of the host's;
#   FORTIFY is "on" where the build's fortified calls can be seen (GCC, optimised), else "off".
set -eu
if [ $# -ne 6 ]; then
    echo "usage: $0 HARDENING_CHECK READELF OBJDUMP FORTIFY LIBRARY TOOL" >&2
    exit 2
fi
checker=$1 readelf=$2 objdump=$3 fortify=$4 lib=$5 tool=$6
failures=0

fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

# hardening-check runs `readelf` and `objdump` from the PATH; for an ARM binary those must be the
# cross tools, or the disassembly it reads comes out empty.
tools=$(mktemp -d "${TMPDIR:-/tmp}/rodevirevi-hardening.XXXXXX")
trap 'rm -rf -- "$tools"' EXIT
ln -s "$(command -v "$readelf")" "$tools/readelf"
ln -s "$(command -v "$objdump")" "$tools/objdump"

# Control-flow integrity is x86's CET, which neither the device's processor nor Android's flags
# have.
options="--nocfprotection --verbose"
# The library's only calls that FORTIFY could check (memset, read) write the caller's buffer,
# whose size is the caller's to know: FORTIFY leaves them as they are, and hardening-check reports
# the false alarm that its manual describes. The tool, built with the same flags, shows that they
# fortify.
lib_options="$options --nofortify"
tool_options="$options"
if [ "$fortify" != "on" ]; then
    tool_options="$tool_options --nofortify"
fi

for target in "$lib" "$tool"; do
    if [ "$target" = "$lib" ]; then
        target_options=$lib_options
    else
        target_options=$tool_options
    fi
    # shellcheck disable=SC2086
    if ! PATH="$tools:$PATH" "$checker" $target_options "$target"; then
        fail "hardening-check $target_options $target"
    fi
    # RWE on the GNU_STACK header would make every thread's stack executable.
    stack=$("$readelf" -l -W "$target" | awk '$1 == "GNU_STACK" { print $(NF - 1) }')
    [ "$stack" = "RW" ] || fail "$target: stack flags '${stack:-none}', expected RW"
done

[ "$failures" -eq 0 ] && echo "hardened: $lib and $tool"
[ "$failures" -eq 0 ]
