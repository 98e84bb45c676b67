#!/bin/sh
# usage: tests/tools/fresh_machine_test.sh FRESH_MACHINE
# Runs tools/fresh-machine with arguments that are wrong, one at a time, and wants each refused
# before anything is installed or a root is built: stand-ins for apt-get, dpkg-query and unshare in
# front of PATH record every call, and a sound set of arguments shows that they are the ones it
# reaches. It needs root, as the tool does; an ordinary user runs it as root of a user namespace.
set -eu
fresh_machine=$1
if [ "$(id -u)" -ne 0 ]; then
    exec unshare --user --map-root-user sh "$0" "$@"
fi
work=$(mktemp -d "${TMPDIR:-/tmp}/fresh-machine-test.XXXXXX")
trap 'rm -rf -- "$work"' EXIT
mkdir "$work/bin" "$work/shared" "$work/not-a-checkout"
: >"$work/a-file"
# Every package is missing, so that an install, were it reached, calls apt-get; the stand-ins fail,
# so that a run stops at the first.
cat >"$work/bin/dpkg-query" <<'FAKE'
#!/bin/sh
exit 1
FAKE
for command in apt-get unshare; do
    cat >"$work/bin/$command" <<FAKE
#!/bin/sh
echo "$command \$*" >>"\$CALLS"
exit 1
FAKE
done
chmod +x "$work/bin/dpkg-query" "$work/bin/apt-get" "$work/bin/unshare"

failures=0
fail() {
    echo "FAIL: $*"
    sed 's/^/    /' "$work/out"
    failures=$((failures + 1))
}

# run ARG...: the tool with the sound folders and then ARG, which may override them.
run() {
    : >"$work/calls"
    status=0
    PATH="$work/bin:$PATH" CALLS="$work/calls" python3 "$fresh_machine" \
        --shared "$work/shared" --work "$work/fresh-machine" "$@" >"$work/out" 2>&1 || status=$?
}

# refused STATUS MESSAGE ARG...: the tool run with ARG exits with STATUS, says MESSAGE (a grep
# pattern) and calls none of the stand-ins.
refused() {
    want_status=$1 message=$2
    shift 2
    run "$@"
    [ "$status" -eq "$want_status" ] || fail "$*: exit $status, expected $want_status"
    grep -q -- "$message" "$work/out" || fail "$*: no '$message'"
    [ ! -s "$work/calls" ] || fail "$*: ran before refusing: $(cat "$work/calls")"
}

refused 1 "nonesuch names no commit" --ref nonesuch
refused 1 "is not a checkout" --checkout "$work/not-a-checkout"
refused 1 "no folder .* to copy beside the clones" --shared "$work/nonesuch"
refused 1 "is not a folder (--work DIR)" --work "$work/a-file"
refused 2 "--timeout must be" --timeout 0
refused 2 "--timeout must be" --timeout -5
refused 2 "argument --timeout" --timeout soon
refused 2 "argument --variant" --variant nonesuch
refused 2 "--user must be" --user root
refused 2 "usage: tools/fresh-machine" --nonesuch
# Sound arguments reach the install, through the stand-ins.
run --ref HEAD
grep -q "^apt-get " "$work/calls" || fail "sound arguments: no install reached"

[ "$failures" -eq 0 ] || exit 1
echo "fresh-machine: every argument is checked before anything is installed"
