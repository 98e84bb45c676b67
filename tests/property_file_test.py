#!/usr/bin/env python3
"""usage: property_file_test.py [--strace STRACE] -- [EMULATOR...] TOOL

Runs the tool, whose property stand-in loads the file that RODEVIREVI_PROPERTY_FILE names before
main(), on property files that a program must survive: values too long to keep, a FIFO with a
writer waiting for its reader, and, under strace, a file whose kind cannot be told or that is not
the file it was when looked at. Each run checks the tool's exit status, what `prop` prints and
every line on stderr.

The strace cases run only when STRACE is given: strace sees the calls of an emulator, not those
of the program inside it.
"""

import argparse
import os
import platform
import struct
import subprocess
import sys
import tempfile
import time
import unittest

from strace_support import strace_refusal, traced_environment

CONFIG = None

# The most the platform keeps of a value, without its terminator.
LONGEST = 91
# More than any pipe holds unread, so that a writer whose reader has gone cannot finish.
WRITER_BYTES = 1 << 20


def cannot_read(path):
    return f"libcutils stand-in: cannot read property file {path}\n"


def too_long(key, path):
    return (f"libcutils stand-in: value of {key} in property file {path} is longer than"
            f" {LONGEST} characters\n")


class PropertyFileTest(unittest.TestCase):
    def setUp(self):
        scratch = tempfile.TemporaryDirectory(prefix="rodevirevi-property-file.")
        self.addCleanup(scratch.cleanup)
        # strace names files by their resolved path.
        self.dir = os.path.realpath(scratch.name)
        self.path = os.path.join(self.dir, "build.prop")

    def write_file(self, text):
        with open(self.path, "w", encoding="utf-8") as f:
            f.write(text)

    def prop(self, key, before_tool=(), env=None):
        """The tool's exit status, stdout and stderr for `prop KEY`, with the property file."""
        env = dict(env or os.environ, RODEVIREVI_PROPERTY_FILE=self.path)
        done = subprocess.run(list(before_tool) + CONFIG.tool + ["prop", key], env=env,
                              capture_output=True, encoding="utf-8", timeout=120)
        return done.returncode, done.stdout, done.stderr


class LongValueTest(PropertyFileTest):
    def test_value_too_long_is_named_once_and_left_unset(self):
        lines = [
            "ro.test.before=first",
            "ro.test.too_long=" + "z" * (LONGEST + 1),
            "ro.test.longest=" + "y" * LONGEST,
            "ro.test.longest_crlf=" + "c" * LONGEST + "\r",
            # Past the length of line that the stand-in keeps whole.
            "ro.test.cut_off=" + "w" * 2000,
            "ro.test.after=last",
        ]
        self.write_file("\n".join(lines) + "\n")
        named = too_long("ro.test.too_long", self.path) + too_long("ro.test.cut_off", self.path)
        for key, value in [("ro.test.too_long", ""), ("ro.test.cut_off", ""),
                           ("ro.test.before", "first"), ("ro.test.longest", "y" * LONGEST),
                           ("ro.test.longest_crlf", "c" * LONGEST), ("ro.test.after", "last")]:
            with self.subTest(key=key):
                self.assertEqual((0, value + "\n", named), self.prop(key))

    def test_last_line_without_newline_is_named_too(self):
        self.write_file("ro.test.plain=hello\nro.test.too_long=" + "z" * 100)
        self.assertEqual((0, "hello\n", too_long("ro.test.too_long", self.path)),
                         self.prop("ro.test.plain"))


def wchan(pid):
    with open(f"/proc/{pid}/wchan", encoding="ascii") as f:
        return f.read()


class FifoTest(PropertyFileTest):
    def test_writer_waiting_on_a_fifo_is_left_alone(self):
        # A FIFO opened for reading and closed again, as a look at its kind through an open
        # would, releases a writer blocked in its open and then kills it with SIGPIPE.
        os.mkfifo(self.path)
        writer = subprocess.Popen(
            ["sh", "-c", f'exec head -c {WRITER_BYTES} /dev/zero >"$1"', "sh", self.path])
        self.addCleanup(writer.wait)
        self.addCleanup(writer.kill)
        deadline = time.monotonic() + 60
        while wchan(writer.pid) != "wait_for_partner":
            self.assertIsNone(writer.poll(), "the writer ended before it opened the FIFO")
            self.assertLess(time.monotonic(), deadline, "the writer never waited in its open")
            time.sleep(0.01)

        self.assertEqual((0, "\n", cannot_read(self.path)), self.prop("ro.test.plain"))

        self.assertEqual("wait_for_partner", wchan(writer.pid),
                         "the writer no longer waits for a reader")
        # Not blocking, so that a writer that has gone leaves an end of file, not a wait.
        reader = os.open(self.path, os.O_RDONLY | os.O_NONBLOCK)
        self.addCleanup(os.close, reader)
        os.set_blocking(reader, True)
        received = 0
        while chunk := os.read(reader, 65536):
            received += len(chunk)
        self.assertEqual((0, WRITER_BYTES), (writer.wait(timeout=60), received))


# The 64-bit hosts whose struct stat begins with st_dev and st_ino, 8 bytes each.
STAT_STARTS_WITH_DEV_AND_INO = platform.machine() in ("x86_64", "aarch64")


def stat_bytes(dev, ino):
    """What a struct stat of the host holds in its first 16 bytes for `dev` and `ino`."""
    return struct.pack("=QQ", dev, ino).hex()


class FstatTest(PropertyFileTest):
    """Faults in the stand-in's two fstat calls on the file: the first tells the kind of the file
    at the path, the second that of the file opened."""

    @classmethod
    def setUpClass(cls):
        reason = strace_refusal(CONFIG.strace)
        if reason:
            raise unittest.SkipTest(reason)

    def traced_prop(self, rule):
        trace = self.path + ".trace"
        status = self.prop("ro.test.plain", [CONFIG.strace, "-f", "-qq", "-o", trace, "-P",
                                             self.path, "-e", "inject=" + rule, "--"],
                           traced_environment())
        with open(trace, encoding="utf-8") as f:
            return status, f.read()

    def test_file_of_unknown_kind_or_another_file_is_refused(self):
        self.write_file("ro.test.plain=hello\n")
        looked_at = os.stat(self.path)
        # Each with the opens for reading that the trace must show: a file of unknown kind may be
        # a FIFO, and is never opened so.
        cases = [
            ("kind_unknown", "%fstat:error=EIO:when=1", 0),
            ("opened_kind_unknown", "%fstat:error=EIO:when=2", 1),
            ("opened_kind_denied", "%fstat:error=EACCES:when=2", 1),
        ]
        # A file put in its place between the look and the open shows as another device or inode.
        if STAT_STARTS_WITH_DEV_AND_INO:
            cases += [
                ("another_inode", "%fstat:when=2:poke_exit=@arg3="
                 + stat_bytes(looked_at.st_dev, looked_at.st_ino ^ 1), 1),
                ("another_device", "%fstat:when=2:poke_exit=@arg3="
                 + stat_bytes(looked_at.st_dev ^ 1, looked_at.st_ino), 1),
            ]
        for name, rule, reading_opens in cases:
            with self.subTest(name):
                status, trace = self.traced_prop(rule)
                self.assertEqual((0, "\n", cannot_read(self.path)), status, trace)
                self.assertEqual(1, trace.count("(INJECTED"), trace)
                self.assertEqual(reading_opens, len(self.opens_for_reading(trace)), trace)

    def opens_for_reading(self, trace):
        return [line for line in trace.splitlines()
                if f'openat(AT_FDCWD, "{self.path}", ' in line and "O_PATH" not in line]

    def test_file_poked_with_its_own_device_and_inode_is_read(self):
        # So that the cases above fail for the numbers they poke, not for where they poke them.
        if not STAT_STARTS_WITH_DEV_AND_INO:
            self.skipTest(f"struct stat's layout on {platform.machine()} is not known here")
        self.write_file("ro.test.plain=hello\n")
        looked_at = os.stat(self.path)
        status, trace = self.traced_prop("%fstat:when=2:poke_exit=@arg3="
                                         + stat_bytes(looked_at.st_dev, looked_at.st_ino))
        self.assertEqual((0, "hello\n", ""), status, trace)


def main():
    global CONFIG
    parser = argparse.ArgumentParser(
        description="Checks the property stand-in's loading of its file, through the tool.")
    parser.add_argument("--strace", help="strace, for the cases that inject faults")
    parser.add_argument("tool", nargs="+", help="the emulator, if any, and the tool")
    CONFIG = parser.parse_args()
    loader = unittest.TestLoader()
    cases = [LongValueTest, FifoTest] + ([FstatTest] if CONFIG.strace else [])
    suite = unittest.TestSuite(loader.loadTestsFromTestCase(case) for case in cases)
    result = unittest.TextTestRunner(verbosity=2).run(suite)
    return 0 if result.wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(main())
