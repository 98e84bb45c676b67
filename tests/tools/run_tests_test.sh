#!/bin/sh
# usage: tests/tools/run_tests_test.sh RUN_TESTS
# Runs tools/run-tests with stand-ins for cmake and dpkg-query in front of PATH, so that lanes pass
# or fail on demand and nothing is built or installed, and checks its summary and exit status.
set -eu
run_tests=$1
work=$(mktemp -d "${TMPDIR:-/tmp}/run-tests-test.XXXXXX")
trap 'rm -rf -- "$work"' EXIT
mkdir "$work/bin"
# Fails the workflow of every preset named in FAILING_PRESETS; records each call in the log.
cat >"$work/bin/cmake" <<'FAKE'
#!/bin/sh
echo "$*" >>"$CMAKE_LOG"
case " $FAILING_PRESETS " in
*" $3 "*) echo "cmake: preset $3 fails" >&2; exit 1 ;;
esac
FAKE
# The packages named in MISSING are not installed, dpkg knows the architectures in FOREIGN, and the
# user is root unless USER_ID says otherwise; apt-get only answers the dry run of ensure-packages.
cat >"$work/bin/dpkg-query" <<'FAKE'
#!/bin/sh
for package; do :; done
case " ${MISSING:-} " in
*" $package "*) exit 1 ;;
esac
echo "install ok installed"
FAKE
cat >"$work/bin/dpkg" <<'FAKE'
#!/bin/sh
[ "$1" = --print-foreign-architectures ] || exit 1
for arch in ${FOREIGN-armhf}; do echo "$arch"; done
FAKE
cat >"$work/bin/id" <<'FAKE'
#!/bin/sh
echo "${USER_ID:-0}"
FAKE
cat >"$work/bin/apt-get" <<'FAKE'
#!/bin/sh
echo "apt-get $*" >>"$CMAKE_LOG"
case " $* " in
*" --assume-no "*) echo "Need to get 1 kB of archives." ;;
*) exit 1 ;;
esac
FAKE
chmod +x "$work/bin/cmake" "$work/bin/dpkg-query" "$work/bin/dpkg" "$work/bin/id" \
    "$work/bin/apt-get"

failures=0
fail() {
    echo "FAIL: $*"
    sed 's/^/    /' "$work/out"
    failures=$((failures + 1))
}

# check EXPECTED_STATUS FAILING_PRESETS LANES EXPECTED_LINE...: runs the LANES and wants the exit
# status, each EXPECTED_LINE (a grep pattern for one whole line) and a workflow call per lane.
check() {
    want_status=$1 failing=$2 lanes=$3
    shift 3
    : >"$work/cmake.log"
    status=0
    # shellcheck disable=SC2086
    PATH="$work/bin:$PATH" CMAKE_LOG="$work/cmake.log" FAILING_PRESETS=$failing \
        sh "$run_tests" $lanes >"$work/out" 2>&1 || status=$?
    [ "$status" -eq "$want_status" ] || fail "lanes '$lanes' failing '$failing': exit $status"
    for line in "$@"; do
        grep -qx -- "$line" "$work/out" || fail "lanes '$lanes' failing '$failing': no line '$line'"
    done
    called=$(sed -n 's/^--workflow --preset //p' "$work/cmake.log" | tr '\n' ' ')
    expected=""
    [ "$want_status" -eq 2 ] || expected="$lanes "
    [ "$called" = "$expected" ] || fail "lanes '$lanes': ran the workflows '$called'"
}

t='[0-9][0-9]* s'
check 0 "" "default tsan" "default    passed  $t" "tsan       passed  $t" \
    "lanes: 2 passed, 0 failed"
# A failed lane is reported, and the lanes after it still run.
check 1 "sanitize" "default sanitize tsan" "default    passed  $t" "sanitize   failed  $t" \
    "tsan       passed  $t" "lanes: 2 passed, 1 failed"
check 1 "default armhf" "default armhf" "default    failed  $t" "armhf      failed  $t" \
    "lanes: 0 passed, 2 failed"
# A lane it does not know is a usage error, before anything runs.
check 2 "" "default nonesuch" "usage: tools/run-tests \[LANE...\]"
# So is one word that holds several names, or a part of the list of lanes, or none.
for word in "default sanitize" "default release" "armhf armhf-vm device" "lint fuzz" "" " default"; do
    : >"$work/cmake.log"
    status=0
    PATH="$work/bin:$PATH" CMAKE_LOG="$work/cmake.log" sh "$run_tests" "$word" >"$work/out" 2>&1 ||
        status=$?
    [ "$status" -eq 2 ] || fail "the one word '$word': exit $status"
    grep -qx "usage: tools/run-tests \[LANE...\]" "$work/out" || fail "the one word '$word': no usage"
    ! grep -q -- '--workflow' "$work/cmake.log" || fail "the one word '$word': ran a workflow"
done


# prompt FOREIGN MISSING LANES EXPECTED_LINE...: runs the LANES as an ordinary user for whom dpkg
# knows the architectures FOREIGN and lacks the packages MISSING, and wants the run to stop before
# anything is built, with each EXPECTED_LINE (a grep pattern for one whole line) once and one sudo
# apt-get line in all.
prompt() {
    foreign=$1 missing=$2 lanes=$3
    shift 3
    : >"$work/cmake.log"
    status=0
    # shellcheck disable=SC2086
    PATH="$work/bin:$PATH" CMAKE_LOG="$work/cmake.log" USER_ID=1000 FOREIGN=$foreign \
        MISSING=$missing sh "$run_tests" $lanes >"$work/out" 2>&1 || status=$?
    [ "$status" -eq 1 ] || fail "lanes '$lanes' missing '$missing': exit $status"
    for line in "$@"; do
        [ "$(grep -cx -- "$line" "$work/out")" -eq 1 ] ||
            fail "lanes '$lanes' missing '$missing': not once '$line'"
    done
    [ "$(grep -c 'sudo apt-get install' "$work/out")" -eq 1 ] ||
        fail "lanes '$lanes' missing '$missing': not one sudo apt-get install line"
    ! grep -q -- '--workflow' "$work/cmake.log" || fail "lanes '$lanes': built before the prompt"
}

arch_step="  sudo dpkg --add-architecture armhf && sudo apt-get update"
install="  sudo apt-get install -y --no-install-recommends"
# Every lane's packages in one line, devscripts among them, with the step that the kernel lanes
# need and apt's figures.
prompt "" "strace devscripts valgrind" "" "$install strace devscripts valgrind" "$arch_step" \
    "  Need to get 1 kB of archives."
prompt "" "libtsan2" "default tsan armhf-vm" "$install libtsan2" "$arch_step"
# Without a kernel lane, no architecture; without a lane that needs it, no package.
prompt "" "devscripts qemu-system-arm" "default" "$install devscripts"
! grep -q "architecture" "$work/out" || fail "lane default: asked for an architecture"
prompt "armhf" "qemu-system-arm" "device-vm" "$install qemu-system-arm"
! grep -q "architecture" "$work/out" || fail "lane device-vm: asked again for armhf"
# What no lane of the run needs is not asked for: the run goes on.
export MISSING="valgrind libc6-dbg qemu-system-arm" USER_ID=1000 FOREIGN=""
check 0 "" "default sanitize" "default    passed  $t" "lanes: 2 passed, 0 failed"
unset MISSING USER_ID FOREIGN

[ "$failures" -eq 0 ] || exit 1
echo "run-tests: summary, exit status, lane selection and the one prompt hold"
