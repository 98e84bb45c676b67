#!/bin/sh
# usage: tests/packaging/bpfmt_test.sh ANDROID_BP
# bpfmt parses the file and prints, as a diff, whatever is not in its canonical form: a parse
# error or any difference fails.
set -eu
diff=$(bpfmt -d "$1")
if [ -n "$diff" ]; then
    echo "$1 is not as bpfmt lays it out:"
    echo "$diff"
    exit 1
fi
echo "$1 parses and is in bpfmt's canonical form"
