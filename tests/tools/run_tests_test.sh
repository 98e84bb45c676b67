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
printf '#!/bin/sh\necho "install ok installed"\n' >"$work/bin/dpkg-query"
chmod +x "$work/bin/cmake" "$work/bin/dpkg-query"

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

[ "$failures" -eq 0 ] || exit 1
echo "run-tests: summary, exit status and lane selection hold"
