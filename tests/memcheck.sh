#!/bin/sh
# usage: tests/memcheck.sh VALGRIND_ARG... PROGRAM [ARG...]
# Runs valgrind with a scratch folder of its own for its temporary files. Valgrind names them in
# TMPDIR after its process id and its parent's, which are alike in every device root (each has a
# process namespace of its own) while all share the host's /tmp, so that two at once would take
# the same names and one would stop before its program starts. The folder is as open as /tmp,
# since the program may change to another user.
scratch=$(mktemp -d "${TMPDIR:-/tmp}/memcheck.XXXXXX") || exit 1
chmod 1777 "$scratch"
TMPDIR=$scratch valgrind "$@"
status=$?
rm -rf -- "$scratch"
exit "$status"
