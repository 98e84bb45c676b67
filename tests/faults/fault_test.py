#!/usr/bin/env python3
"""usage: fault_test.py --driver FAULT_DRIVER [--strace STRACE] [CASE...]

Runs the fault driver, which makes one read_file() or write_file() call, under strace with a fault
injected into the library's own calls on the file under test (-P aims every rule at that one file,
so the loader and the driver are left alone), and checks what the caller gets back: the result,
the count, every byte of the buffer, the file and its mode, and that no descriptor stays open.
Each case also checks from the trace that its fault was really injected, and that the file was
opened with exactly the flags the library means to use, close-on-exec among them.

Exits 77 (skipped) only when strace cannot trace a program here at all, as in a container that
refuses ptrace, and RODEVIREVI_REQUIRE_TRACING is not 1: tools/run-tests sets it, so that CI fails
rather than passes without these cases.
"""

import argparse
import dataclasses
import os
import re
import subprocess
import sys
import tempfile
from typing import List, Optional

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
from strace_support import strace_refusal  # noqa: E402  (found through the line above)

SKIPPED = 77

MARKER = "a5"
CONTENT = b"abcdefghij"
CAPACITY = 16
ROOM = 20  # buffer bytes; those past the file's size guard against stray writes

WRITE_LEN = 10
WRITTEN = bytes(ord("A") + i % 26 for i in range(WRITE_LEN))
OLD_RECORD = b"0123456789xyz"

# Neither open waits for a FIFO's peer or makes a terminal the caller's controlling terminal.
READ_FLAGS = "O_RDONLY|O_NOCTTY|O_NONBLOCK|O_CLOEXEC"
WRITE_FLAGS = "O_WRONLY|O_CREAT|O_NOCTTY|O_NONBLOCK|O_CLOEXEC, 0644"
# An open without waiting that fails with EAGAIN, as only another process's lease makes it, is made
# again waiting: without O_NONBLOCK, and otherwise alike.
READ_RETRY_FLAGS = "O_RDONLY|O_NOCTTY|O_CLOEXEC"
WRITE_RETRY_FLAGS = "O_WRONLY|O_CREAT|O_NOCTTY|O_CLOEXEC, 0644"


def buffer_hex(head: bytes = b"", at: int = 0) -> str:
    """The buffer's expected bytes: markers, with `head` placed at offset `at`."""
    return MARKER * at + head.hex() + MARKER * (ROOM - at - len(head))


UNTOUCHED = buffer_hex()
WHOLE = buffer_hex(CONTENT)


@dataclasses.dataclass
class Case:
    name: str
    call: str  # "read" or "write"
    inject: List[str]  # -e inject= rules
    result: int
    injected: int  # calls the trace must show as injected
    # read_file: the count and all ROOM bytes of the buffer afterwards.
    count: int = CAPACITY
    buf: str = UNTOUCHED
    # write_file: the file before (None: absent), and the file and its mode afterwards.
    before: Optional[bytes] = None
    after: Optional[bytes] = None
    mode: Optional[int] = None
    trace_has: List[str] = dataclasses.field(default_factory=list)
    trace_lacks: List[str] = dataclasses.field(default_factory=list)
    # An injected close never reaches the kernel, so the descriptor stays open: a real failing
    # close releases it all the same.
    descriptors_checked: bool = True
    # The first open failed with EAGAIN, so the trace shows a second one.
    retried: bool = False


def read_case(name, inject, result, injected, **kw):
    return Case(name, "read", inject, result, injected, **kw)


def write_case(name, inject, result, injected, **kw):
    return Case(name, "write", inject, result, injected, **kw)


# Modes are as created under the umask 077 that main() sets, unless a case says otherwise.
NOT_FORCED = [r"\bfchmod\("]

CASES = [
    read_case("read_whole", [], 0, 0, count=len(CONTENT), buf=WHOLE),
    read_case("read_open_emfile", ["openat:error=EMFILE"], -24, 1),
    read_case("read_open_enfile", ["openat:error=ENFILE"], -23, 1),
    read_case("read_open_enomem", ["openat:error=ENOMEM"], -12, 1),
    read_case("read_open_eagain_retried", ["openat:error=EAGAIN:when=1"], 0, 1,
              count=len(CONTENT), buf=WHOLE, retried=True),
    read_case("read_fstat_eoverflow", ["%fstat:error=EOVERFLOW"], -75, 1),
    read_case("read_fstat_eacces", ["%fstat:error=EACCES"], -13, 1),
    read_case("read_eio", ["read:error=EIO"], -5, 1),
    read_case("read_eintr_once", ["read:error=EINTR:when=1"], 0, 1, count=len(CONTENT), buf=WHOLE,
              trace_has=[r'read\(\d+, "abcdefghij", 10\) += 10']),
    read_case("read_eintr_thrice", ["read:error=EINTR:when=1..3"], 0, 3, count=len(CONTENT),
              buf=WHOLE),
    # The file ends before its size: nothing at all arrives.
    read_case("read_eof_at_once", ["read:retval=0:when=1"], -5, 1),
    # An injected read moves no bytes and leaves the offset alone, so after 9 claimed bytes the
    # file's first byte must be asked for as the last one, and land at buf[9].
    read_case("read_short", ["read:retval=9:when=1"], 0, 1, count=len(CONTENT),
              buf=buffer_hex(b"a", at=9), trace_has=[r'read\(\d+, "a", 1\) += 1']),
    read_case("read_close_fails", ["close:error=EIO"], 0, 1, count=len(CONTENT), buf=WHOLE,
              descriptors_checked=False),
    # Once open, the file is written blocking: F_SETFL clears O_NONBLOCK (strace shows 0 as
    # O_RDONLY).
    write_case("write_new", [], WRITE_LEN, 0, after=WRITTEN, mode=0o644,
               trace_has=[r"\bfcntl\(\d+, F_SETFL, O_RDONLY\) += 0",
                          r"\bfchmod\(\d+, 0644\) += 0"]),
    write_case("write_over_start", [], WRITE_LEN, 0, before=OLD_RECORD,
               after=WRITTEN + OLD_RECORD[WRITE_LEN:], mode=0o644),
    write_case("write_open_emfile", ["openat:error=EMFILE"], 0, 1),
    write_case("write_open_enfile", ["openat:error=ENFILE"], 0, 1),
    write_case("write_open_enomem", ["openat:error=ENOMEM"], 0, 1),
    write_case("write_open_eagain_retried", ["openat:error=EAGAIN:when=1"], WRITE_LEN, 1,
               before=OLD_RECORD, after=WRITTEN + OLD_RECORD[WRITE_LEN:], mode=0o644,
               retried=True),
    write_case("write_enospc", ["write:error=ENOSPC"], 0, 1, before=OLD_RECORD, after=OLD_RECORD,
               mode=0o600, trace_lacks=NOT_FORCED),
    write_case("write_enospc_new", ["write:error=ENOSPC"], 0, 1, after=b"", mode=0o600,
               trace_lacks=NOT_FORCED),
    write_case("write_short", ["write:retval=4"], 0, 1, before=OLD_RECORD, after=OLD_RECORD,
               mode=0o600, trace_lacks=NOT_FORCED + [r"(?s)\bwrite\(.*\bwrite\("]),
    write_case("write_short_by_one", ["write:retval=9"], 0, 1, before=OLD_RECORD,
               after=OLD_RECORD, mode=0o600, trace_lacks=NOT_FORCED),
    # Unable to write blocking, it writes nothing.
    write_case("write_fcntl_fails", ["fcntl:error=EINVAL"], 0, 1, before=OLD_RECORD,
               after=OLD_RECORD, mode=0o600, trace_lacks=NOT_FORCED + [r"\bwrite\("]),
    # A new file stays behind, empty: its creation is not undone.
    write_case("write_fcntl_fails_new", ["fcntl:error=EINVAL"], 0, 1, after=b"", mode=0o600,
               trace_lacks=NOT_FORCED + [r"\bwrite\("]),
    # Nor is one on a file system that cannot be told, which may be the kernel's own.
    write_case("write_fstatfs_fails", ["fstatfs:error=EIO"], WRITE_LEN, 1, before=OLD_RECORD,
               after=WRITTEN + OLD_RECORD[WRITE_LEN:], mode=0o600, trace_lacks=NOT_FORCED),
    # A file whose kind is unknown is not taken for a record: the mode stays, the bytes count.
    write_case("write_fstat_fails", ["%fstat:error=EACCES"], WRITE_LEN, 1, before=OLD_RECORD,
               after=WRITTEN + OLD_RECORD[WRITE_LEN:], mode=0o600, trace_lacks=NOT_FORCED),
    # Neither result is examined: the bytes are in place either way.
    write_case("write_fchmod_fails", ["fchmod:error=EPERM"], WRITE_LEN, 1, before=OLD_RECORD,
               after=WRITTEN + OLD_RECORD[WRITE_LEN:], mode=0o600),
    write_case("write_close_fails", ["close:error=EIO"], WRITE_LEN, 1, after=WRITTEN, mode=0o644,
               descriptors_checked=False),
]

OPEN_LINE = re.compile(r'\bopenat\(AT_FDCWD, "([^"]*)", ([^)]*)\)')


def parse_report(stdout: str) -> dict:
    report = {}
    for line in stdout.splitlines():
        key, _, value = line.partition("=")
        report[key] = value
    return report


def check_trace(case: Case, path: str, trace: str) -> List[str]:
    problems = []
    injected = trace.count("(INJECTED)")
    if injected != case.injected:
        problems.append(f"{injected} calls injected, expected {case.injected}")
    expected = [READ_FLAGS if case.call == "read" else WRITE_FLAGS]
    if case.retried:
        expected.append(READ_RETRY_FLAGS if case.call == "read" else WRITE_RETRY_FLAGS)
    opens = [m.group(2) for m in OPEN_LINE.finditer(trace) if m.group(1) == path]
    if opens != expected:
        problems.append(f"opened with {opens or 'no open'}, expected {expected}")
    for pattern in case.trace_has:
        if not re.search(pattern, trace):
            problems.append(f"the trace lacks /{pattern}/")
    for pattern in case.trace_lacks:
        if re.search(pattern, trace):
            problems.append(f"the trace shows /{pattern}/")
    return problems


def check_report(case: Case, report: dict) -> List[str]:
    problems = []

    def expect(key, wanted):
        if report.get(key) != str(wanted):
            problems.append(f"{key} is {report.get(key)!r}, expected {wanted!r}")

    expect("result", case.result)
    if case.call == "read":
        expect("count", case.count)
        expect("buf", case.buf)
    if case.descriptors_checked:
        expect("fds_after", report.get("fds_before"))
    return problems


def check_file(case: Case, path: str) -> List[str]:
    if case.call != "write":
        return []
    if not os.path.exists(path):
        return [] if case.after is None else ["the file is missing"]
    if case.after is None:
        return ["a file was created"]
    problems = []
    with open(path, "rb") as f:
        data = f.read()
    if data != case.after:
        problems.append(f"the file holds {data!r}, expected {case.after!r}")
    mode = os.stat(path).st_mode & 0o7777
    if mode != case.mode:
        problems.append(f"the file's mode is {mode:04o}, expected {case.mode:04o}")
    return problems


def run_case(case: Case, strace: str, driver: str, scratch: str) -> List[str]:
    path = os.path.join(scratch, case.name)
    trace_path = path + ".trace"
    if case.call == "read":
        with open(path, "wb") as f:
            f.write(CONTENT)
        call = ["read", path, str(CAPACITY), str(ROOM)]
    else:
        if case.before is not None:
            with open(path, "wb") as f:
                f.write(case.before)
        call = ["write", path, str(WRITE_LEN)]
    command = [strace, "-f", "-qq", "-o", trace_path, "-P", path]
    for rule in case.inject:
        command += ["-e", "inject=" + rule]
    done = subprocess.run(command + [driver] + call, capture_output=True, text=True, timeout=60)
    if done.returncode != 0:
        return [f"exit {done.returncode}: {done.stderr.strip()}"]
    with open(trace_path) as f:
        trace = f.read()
    problems = check_report(case, parse_report(done.stdout))
    problems += check_file(case, path)
    problems += check_trace(case, path, trace)
    if problems:
        problems.append("trace:\n    " + trace.strip().replace("\n", "\n    "))
    return problems


def main() -> int:
    parser = argparse.ArgumentParser()
    parser.add_argument("--driver", required=True)
    parser.add_argument("--strace", default="strace")
    parser.add_argument("cases", nargs="*", help="names of the cases to run (default: all)")
    args = parser.parse_args()

    refusal = strace_refusal(args.strace)
    if refusal is not None:
        print(f"SKIPPED: {refusal}")
        return SKIPPED

    unknown = set(args.cases) - {c.name for c in CASES}
    if unknown:
        sys.exit(f"no such cases: {', '.join(sorted(unknown))}")
    os.umask(0o077)
    failed = 0
    with tempfile.TemporaryDirectory(prefix="rodevirevi-faults.") as scratch:
        # The trace names files by their resolved path, so the folder must be given as one.
        scratch = os.path.realpath(scratch)
        for case in CASES:
            if args.cases and case.name not in args.cases:
                continue
            problems = run_case(case, args.strace, args.driver, scratch)
            print(("FAIL " if problems else "ok   ") + case.name)
            for problem in problems:
                print("    " + problem)
            failed += bool(problems)
    print(f"{failed} failed" if failed else "all passed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
