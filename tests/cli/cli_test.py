#!/usr/bin/env python3
"""Runs the rodevirevi tool inside the device root on the sample devices and on variants of them,
and compares what it prints and its exit status with what a person or a script relies on.

usage: cli_test.py GROUP --device-root PATH --examples DIR --expected DIR --version VERSION
           -- TOOL_COMMAND...

TOOL_COMMAND is the tool with whatever runs it (an emulator in a cross build).
"""
import argparse
import fcntl
import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

CONFIG = None

NAMES = ["product", "variant", "proc-id", "secure", "bsn", "jbsn", "pin", "bt-mac", "wlan-mac",
         "imei", "imei2", "meid"]
PROC_ID = ("7c3a91e45bd02f681e9a4c73b2d85f063c71e9a458b20d6f"
           "a4e17c3906d2b85f93c4a17e2f5b08d6")
OK = ["ok: identity records and boot properties are sound"]
SOUND_PROPS = {
    "ro.boot.binfo.product": "quarra",
    "ro.boot.binfo.variant": "quarra_eu",
    "ro.boot.binfo.processor_id": PROC_ID,
    "ro.boot.binfo.zazi_rovozuzu": "false",
}


def device(name):
    root = os.path.join(CONFIG.examples, name)
    return os.path.join(root, "nvram"), os.path.join(root, "build.prop")


def run(args, nvram, props=None, read_only=True, before_tool=(), tool=None):
    command = [CONFIG.device_root, "--nvram", nvram]
    command += ["--read-only"] if read_only else []
    command += ["--props", props] if props else []
    command += ["--"] + list(before_tool) + (tool or CONFIG.tool) + args
    return subprocess.run(command, capture_output=True, encoding="utf-8", timeout=120)


def run_on(name, args):
    nvram, props = device(name)
    return run(args, nvram, props)


def expected(file_name):
    with open(os.path.join(CONFIG.expected, file_name), encoding="utf-8") as f:
        return f.read()


MARKS = (" (not set)", "(not set)", " (empty)")


def listing_values(stdout):
    """Each listed value, less the mark that the listing alone adds to a value it read."""
    values = {}
    for line in stdout.splitlines():
        name, _, value = line.partition(" ")
        value = value.lstrip(" ")
        for mark in MARKS:
            value = value.removesuffix(mark)
        values[name] = value
    return values


RECORDS = ["boardid/bsn", "boardid/jdm_bsn", "boardid/macaddressbt", "boardid/macaddresswlan",
           "prdid/imei", "prdid/imei_2", "prdid/meid", "prdid/pin"]


def bare_device(directory):
    """A device whose records are all present and empty and whose boot properties are unset."""
    nvram = os.path.join(directory, "nvram")
    for record in RECORDS:
        os.makedirs(os.path.dirname(os.path.join(nvram, record)), exist_ok=True)
        open(os.path.join(nvram, record), "wb").close()
    props = os.path.join(directory, "build.prop")
    with open(props, "w", encoding="utf-8") as f:
        f.write("# Nothing from the bootloader.\n")
    return nvram, props


def reachable_tool(test):
    """CONFIG.tool with the tool and the libraries that its run path finds beside it
    ($ORIGIN/../lib) copied into a folder that every user may enter, removed after the test; so
    are the checkout's files that the emulator's words name, alone or after an option's '='."""
    tool = os.path.abspath(CONFIG.tool[-1])
    tree = os.path.dirname(os.path.dirname(tool))
    source = os.path.dirname(os.path.abspath(CONFIG.examples))
    copy = tempfile.mkdtemp(prefix="rodevirevi-cli-tool-")
    test.addCleanup(shutil.rmtree, copy)
    os.chmod(copy, 0o755)
    for folder in ("bin", "emulator"):
        os.mkdir(os.path.join(copy, folder))
    shutil.copy2(tool, os.path.join(copy, "bin"))
    shutil.copytree(os.path.join(tree, "lib"), os.path.join(copy, "lib"),
                    ignore=shutil.ignore_patterns("*.a"))
    emulator = []
    for word in CONFIG.tool[:-1]:
        option, equals, path = word.rpartition("=")
        if os.path.isfile(path) and any(os.path.commonpath([os.path.abspath(path), top]) == top
                                        for top in (source, tree)):
            path = shutil.copy2(path, os.path.join(copy, "emulator"))
        emulator.append(option + equals + path)
    return emulator + [os.path.join(copy, "bin", os.path.basename(tool))]


class TempDirTest(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="rodevirevi-cli-")
        self.addCleanup(shutil.rmtree, self.dir)

    def path(self, *parts):
        return os.path.join(self.dir, *parts)


class ListingTest(TempDirTest):
    def devices(self):
        """Each device that the listing is shown on, as its device-root arguments."""
        return {"device": device("device"), "broken-device": device("broken-device"),
                "bare-device": bare_device(self.dir)}

    def test_listing_of_each_device(self):
        # The bare device fails only on its BSN, whose reader refuses a short record; its unset
        # properties and empty records read as the library's fill, marked, and still succeed.
        statuses = {"device": 0, "broken-device": 1, "bare-device": 1}
        for name, (nvram, props) in self.devices().items():
            with self.subTest(device=name):
                result = run([], nvram, props)
                self.assertEqual(expected(name + ".txt"), result.stdout)
                self.assertEqual("", result.stderr)
                self.assertEqual(statuses[name], result.returncode)

    def test_marks_only_where_the_library_filled_in(self):
        # A record of zeros that the device holds is its own value, not an empty one; a property
        # set to anything at all is set.
        variant = tempfile.mkdtemp(dir=self.dir)
        nvram, props = bare_device(variant)
        with open(os.path.join(nvram, "prdid/pin"), "wb") as f:
            f.write(bytes(4))
        with open(os.path.join(nvram, "boardid/macaddressbt"), "wb") as f:
            f.write(bytes(3))
        # One byte is the least that is not empty, and reads as the empty record does.
        with open(os.path.join(nvram, "boardid/macaddresswlan"), "wb") as f:
            f.write(bytes(1))
        with open(props, "w", encoding="utf-8") as f:
            f.write("ro.boot.binfo.zazi_rovozuzu=true\nro.boot.binfo.product=0\n")
        lines = dict(line.split(None, 1) for line in run([], nvram, props).stdout.splitlines())
        self.assertEqual({"product": "0", "secure": "no", "pin": "00000000",
                          "bt-mac": "00:00:00:00:00:00", "wlan-mac": "00:00:00:00:00:00",
                          "imei": "0" * 30 + " (empty)"},
                         {name: lines[name] for name in ["product", "secure", "pin", "bt-mac",
                                                         "wlan-mac", "imei"]})

    def test_every_mode_shows_the_same_values(self):
        for name, (nvram, props) in self.devices().items():
            listed = listing_values(run([], nvram, props).stdout)
            self.assertEqual(NAMES, list(listed))
            as_json = json.loads(run(["--json"], nvram, props).stdout)
            for value in NAMES:
                with self.subTest(device=name, value=value):
                    got = run(["get", value], nvram, props)
                    if got.returncode == 0:
                        self.assertEqual(listed[value] + "\n", got.stdout)
                        self.assertEqual(listed[value], as_json[value]["value"])
                    else:
                        self.assertEqual(f"({as_json[value]['error']})", listed[value])


class GetTest(unittest.TestCase):
    def test_each_value_of_the_sample_device(self):
        cases = {
            "product": "quarra",
            "variant": "quarra_eu",
            "proc-id": PROC_ID,
            "secure": "yes",
            "bsn": "SN7K2M4P9QX",
            "jbsn": "JDM-7K2M4P9QX-0042",
            "pin": "12345678",
            "bt-mac": "02:1a:2b:3c:4d:5e",
            "wlan-mac": "02:1a:2b:3c:4d:5f",
            "imei": "352099001761481",
            "imei2": "357456032812904",
            "meid": "A1000012345678",
        }
        self.assertEqual(NAMES, list(cases))
        for name, value in cases.items():
            with self.subTest(name=name):
                result = run_on("device", ["get", name])
                self.assertEqual((0, value + "\n", ""),
                                 (result.returncode, result.stdout, result.stderr))

    def test_values_of_the_broken_device(self):
        cases = [
            # Binary rubbish in a text record is shown as hex, not sent to the terminal.
            ("bsn", 0, "534e374b324d0150395158\n", ""),
            ("variant", 0, "\n", ""),
            ("secure", 0, "no\n", ""),
            # The short record reads with its missing byte as zero.
            ("pin", 0, "12345600\n", ""),
            ("jbsn", 1, "", "rodevirevi: jbsn: not present\n"),
        ]
        for name, status, stdout, stderr in cases:
            with self.subTest(name=name):
                result = run_on("broken-device", ["get", name])
                self.assertEqual((status, stdout, stderr),
                                 (result.returncode, result.stdout, result.stderr))


class JsonTest(unittest.TestCase):
    def test_json_of_each_device(self):
        for name, status in [("device", 0), ("broken-device", 1)]:
            with self.subTest(device=name):
                result = run_on(name, ["--json"])
                self.assertEqual(status, result.returncode)
                self.assertEqual("", result.stderr)
                got = json.loads(result.stdout)
                self.assertEqual(json.loads(expected(name + ".json")), got)
                self.assertEqual(NAMES, list(got))

    def test_failed_value_has_its_reason_and_no_bytes(self):
        got = json.loads(run_on("broken-device", ["--json"]).stdout)
        self.assertEqual({"hex": None, "value": None, "error": "not present", "status": -2},
                         got["jbsn"])

    def test_bytes_that_are_not_utf8(self):
        # Property text is bytes: each one that is not part of a UTF-8 character becomes U+FFFD
        # in `value`, which would otherwise make the whole object invalid, and `hex` keeps them.
        nvram, props = device("device")
        props_file = os.path.join(self.enterContext(tempfile.TemporaryDirectory()), "build.prop")
        with open(props, "rb") as f, open(props_file, "wb") as g:
            g.write(f.read().replace(b"=quarra\n", b"=q\xff\xfer\xc3\xa9\n"))
        result = run(["--json"], nvram, props_file)
        self.assertEqual((0, ""), (result.returncode, result.stderr))
        self.assertEqual({"hex": "71fffe72c3a9", "value": "q\ufffd\ufffdr\u00e9", "status": 0},
                         json.loads(result.stdout)["product"])


class CheckTest(TempDirTest):
    def test_check_of_each_device(self):
        for name, status in [("device", 0), ("broken-device", 1)]:
            with self.subTest(device=name):
                result = run_on(name, ["check"])
                self.assertEqual(expected(name + "-check.txt"), result.stdout)
                self.assertEqual("", result.stderr)
                self.assertEqual(status, result.returncode)

    def check_variant(self, records=None, props=None):
        """Runs check on the sample device with some records replaced (None removes one) and
        some properties replaced; gives the exit status and the findings."""
        variant = tempfile.mkdtemp(dir=self.dir)
        nvram = os.path.join(variant, "nvram")
        shutil.copytree(device("device")[0], nvram)
        for record, content in (records or {}).items():
            if content is None:
                os.remove(os.path.join(nvram, record))
            else:
                with open(os.path.join(nvram, record), "wb") as f:
                    f.write(content)
        prop_file = os.path.join(variant, "build.prop")
        with open(prop_file, "w", encoding="utf-8") as f:
            for key, value in {**SOUND_PROPS, **(props or {})}.items():
                f.write(f"{key}={value}\n")
        result = run(["check"], nvram, prop_file)
        self.assertEqual("", result.stderr)
        return result.returncode, result.stdout.splitlines()

    def test_record_faults(self):
        cases = [
            ("boardid/bsn", b"SN7K2M4P9QXZ", ["bsn: too large (over 11 bytes)"]),
            ("boardid/bsn", b"SN7K2M4P9Q", ["bsn: short (10 of 11 bytes)"]),
            ("boardid/bsn", b"SN7K2M4P9Q\0", ["bsn: not printable"]),
            ("boardid/bsn", b"SN7K2M4P9Q\x7f", ["bsn: not printable"]),
            ("boardid/bsn", b"SN 7K2M-4P~", None),
            ("boardid/jdm_bsn", b"J" * 300, ["jbsn: too large (over 64 bytes)"]),
            ("boardid/jdm_bsn", None, ["jbsn: not present"]),
            ("prdid/pin", b"\x00\x00\x00\x00", None),
            ("prdid/pin", b"", ["pin: short (0 of 4 bytes)"]),
            ("boardid/macaddressbt", bytes.fromhex("01005e000001"), ["bt-mac: multicast address"]),
            ("boardid/macaddressbt", bytes.fromhex("001a2b3c4d5e"), None),
            ("boardid/macaddresswlan", bytes.fromhex("ffffffffffff"),
             ["wlan-mac: multicast address", "wlan-mac: all ones"]),
            ("boardid/macaddresswlan", bytes.fromhex("000000000000"), ["wlan-mac: all zeros"]),
            ("boardid/macaddresswlan", bytes.fromhex("0000000000ff"), None),
            ("prdid/imei", b"490154203237518", None),
            ("prdid/imei", b"490154203237517", ["imei: bad check digit"]),
            # Swapped neighbours: the check digit exists to catch exactly this.
            ("prdid/imei", b"352099001761418", ["imei: bad check digit"]),
            ("prdid/imei", b"35209900176148 ", ["imei: not 15 digits"]),
            ("prdid/imei", b"3520990017614810", ["imei: too large (over 15 bytes)"]),
            # Their check digits are valid, yet they are what an unprogrammed record holds.
            ("prdid/imei", b"0" * 15, ["imei: all zeros"]),
            ("prdid/imei_2", b"0" * 15, ["imei2: all zeros"]),
            ("prdid/imei_2", b"000000000000018", None),
            ("prdid/imei_2", b"357456032812940", ["imei2: bad check digit"]),
            ("prdid/imei_2", b"35745603281290", ["imei2: short (14 of 15 bytes)"]),
            ("prdid/meid", b"A100001234567:", ["meid: not 14 hex digits"]),
            ("prdid/meid", b"0" * 14, ["meid: all zeros"]),
            ("prdid/meid", b"F" * 14, ["meid: all F digits"]),
            ("prdid/meid", b"0000000000000F", None),
            # Listed as stored, a lower-case MEID matches no label or database entry.
            ("prdid/meid", b"a1000012345678", ["meid: lower-case hex digits"]),
            ("prdid/meid", b"A10000123456Ab", ["meid: lower-case hex digits"]),
            ("prdid/meid", b"f" * 14, ["meid: all F digits", "meid: lower-case hex digits"]),
        ]
        for record, content, findings in cases:
            with self.subTest(record=record, content=content):
                status, got = self.check_variant(records={record: content})
                self.assertEqual((1, findings) if findings else (0, OK), (status, got))

    def test_property_faults(self):
        cases = [
            ({"ro.boot.binfo.processor_id": PROC_ID.upper()}, None),
            ({"ro.boot.binfo.processor_id": PROC_ID + "0"},
             ["proc-id: not 80 hex digits (81 characters)"]),
            ({"ro.boot.binfo.processor_id": PROC_ID[:-1] + "g"},
             ["proc-id: not 80 hex digits (80 characters)"]),
            ({"ro.boot.binfo.processor_id": ""}, ["proc-id: not set"]),
            ({"ro.boot.binfo.product": "", "ro.boot.binfo.variant": ""},
             ["product: not set", "variant: not set"]),
            # The secure mode is a setting, not part of the identity.
            ({"ro.boot.binfo.zazi_rovozuzu": "true"}, None),
        ]
        for props, findings in cases:
            with self.subTest(props=props):
                status, got = self.check_variant(props=props)
                self.assertEqual((1, findings) if findings else (0, OK), (status, got))

    def test_records_that_repeat_another(self):
        # The second of a pair is compared only once both were read at their size.
        imei = b"352099001761481"
        mac = bytes.fromhex("021a2b3c4d5e")
        cases = [
            ({"prdid/imei_2": imei}, ["imei2: same as imei"]),
            ({"boardid/macaddresswlan": mac}, ["wlan-mac: same as bt-mac"]),
            ({"prdid/imei": b"0" * 15, "prdid/imei_2": b"0" * 15},
             ["imei: all zeros", "imei2: all zeros", "imei2: same as imei"]),
            ({"boardid/macaddressbt": b"\xff" * 6, "boardid/macaddresswlan": b"\xff" * 6},
             ["bt-mac: multicast address", "bt-mac: all ones", "wlan-mac: multicast address",
              "wlan-mac: all ones", "wlan-mac: same as bt-mac"]),
            ({"prdid/imei": imei + b"0", "prdid/imei_2": imei},
             ["imei: too large (over 15 bytes)"]),
            ({"prdid/imei": None, "prdid/imei_2": imei}, ["imei: not present"]),
            ({"boardid/macaddressbt": mac[:5], "boardid/macaddresswlan": mac[:5]},
             ["bt-mac: short (5 of 6 bytes)", "wlan-mac: short (5 of 6 bytes)"]),
        ]
        for records, findings in cases:
            with self.subTest(records=records):
                status, got = self.check_variant(records=records)
                self.assertEqual((1, findings) if findings else (0, OK), (status, got))

    def test_all_faults_are_reported_together(self):
        status, got = self.check_variant(
            records={"prdid/imei": b"35209900176148X", "boardid/macaddressbt": None},
            props={"ro.boot.binfo.processor_id": PROC_ID[:10]})
        self.assertEqual(1, status)
        self.assertEqual(["proc-id: not 80 hex digits (10 characters)", "bt-mac: not present",
                          "imei: not 15 digits"], got)


TRY_HELP = "Try 'rodevirevi --help'.\n"


class MisuseTest(TempDirTest):
    def test_refused_arguments_do_nothing(self):
        cases = [
            (["frobnicate"], "unknown command 'frobnicate'"),
            (["-x"], "unknown option '-x'"),
            (["--jsonx"], "unknown option '--jsonx'"),
            (["--json", "extra"], "--json: wants no arguments, got 1"),
            (["--version", "extra"], "--version: wants no arguments, got 1"),
            (["check", "extra"], "check: wants no arguments, got 1"),
            (["get"], "get: wants 1 argument, got 0"),
            (["get", "nosuch"], "get: unknown name 'nosuch'"),
            (["get", "BSN"], "get: unknown name 'BSN'"),
            (["get", "bsn", "imei"], "get: wants 1 argument, got 2"),
            (["prop"], "prop: wants 1 argument, got 0"),
            (["prop", "a", "b"], "prop: wants 1 argument, got 2"),
            (["prop", "--bogus"], "prop: unknown option '--bogus'"),
            (["prop", "--hex"], "prop: --hex wants N and KEY"),
            (["prop", "--hex", "4"], "prop: --hex wants N and KEY"),
            (["prop", "--hex", "0", "k"], "prop: '0' is not a count from 1 to 4096"),
            (["prop", "--hex", "4097", "k"], "prop: '4097' is not a count from 1 to 4096"),
            (["prop", "--hex", "1x", "k"], "prop: '1x' is not a count from 1 to 4096"),
            (["prop", "--hex", "4", "k", "l"], "prop: --hex wants N and KEY"),
            (["read"], "read: wants 1 or 2 arguments, got 0"),
            (["read", "/nvram/f", "0"], "read: '0' is not a count from 1 to 1048576"),
            (["read", "/nvram/f", "-1"], "read: '-1' is not a count from 1 to 1048576"),
            (["read", "/nvram/f", "1048577"], "read: '1048577' is not a count from 1 to 1048576"),
            (["read", "/nvram/f", "99999999999999999999999"],
             "read: '99999999999999999999999' is not a count from 1 to 1048576"),
            (["read", "/nvram/f", ""], "read: '' is not a count from 1 to 1048576"),
            (["read", "/nvram/f", "4", "5"], "read: wants 1 or 2 arguments, got 3"),
            (["write", "/nvram/out"], "write: wants 2 arguments, got 1"),
            (["write", "/nvram/out", ""], "write: no hex digits given"),
            (["write", "/nvram/out", "abc"], "write: 'abc' is an odd number of hex digits"),
            (["write", "/nvram/out", "zz"], "write: 'zz' is not hex"),
            # Not hex comes first: an odd count of characters that are not all digits says so.
            (["write", "/nvram/out", "abz"], "write: 'abz' is not hex"),
            (["write", "/nvram/out", "0x12"], "write: '0x12' is not hex"),
            (["write", "/nvram/out", "12 34"], "write: '12 34' is not hex"),
            (["write", "/nvram/out", "12", "34"], "write: wants 2 arguments, got 3"),
            (["rand"], "rand: wants 1 argument, got 0"),
            (["rand", "0"], "rand: '0' is not a count from 1 to 4096"),
            (["rand", "4097"], "rand: '4097' is not a count from 1 to 4096"),
            (["rand", "+5"], "rand: '+5' is not a count from 1 to 4096"),
            (["rand", " 5"], "rand: ' 5' is not a count from 1 to 4096"),
            (["rand", "5", "6"], "rand: wants 1 argument, got 2"),
            (["rand", "five"], "rand: 'five' is not a count from 1 to 4096"),
        ]
        for args, message in cases:
            with self.subTest(args=args):
                result = run(args, self.dir, read_only=False)
                self.assertEqual((2, "", f"rodevirevi: {message}\n{TRY_HELP}"),
                                 (result.returncode, result.stdout, result.stderr))
                self.assertEqual([], os.listdir(self.dir))

    def test_help(self):
        for flag in ["--help", "-h"]:
            with self.subTest(flag=flag):
                result = run([flag], self.dir)
                self.assertEqual((0, ""), (result.returncode, result.stderr))
                self.assertTrue(result.stdout.startswith("usage: rodevirevi"))
                self.assertIn(" ".join(NAMES), result.stdout)
                self.assertIn("rodevirevi --version", result.stdout)


class VersionTest(TempDirTest):
    def test_version_is_the_projects(self):
        result = run(["--version"], self.dir)
        self.assertEqual((0, f"rodevirevi {CONFIG.version}\n", ""),
                         (result.returncode, result.stdout, result.stderr))


class FileTest(TempDirTest):
    def tool(self, *args, read_only=False):
        return run(list(args), self.dir, read_only=read_only)

    def test_write_then_read(self):
        written = self.tool("write", "/nvram/rec", "00FF7fa5")
        self.assertEqual((0, "", ""), (written.returncode, written.stdout, written.stderr))
        with open(self.path("rec"), "rb") as f:
            self.assertEqual(b"\x00\xff\x7f\xa5", f.read())
        self.assertEqual("00ff7fa5\n", self.tool("read", "/nvram/rec").stdout)
        # Written over the start: the rest of a longer file stays.
        self.assertEqual(0, self.tool("write", "/nvram/rec", "0102").returncode)
        self.assertEqual("01027fa5\n", self.tool("read", "/nvram/rec", "4").stdout)

    def test_read_results(self):
        with open(self.path("six"), "wb") as f:
            f.write(b"abcdef")
        open(self.path("empty"), "wb").close()
        cases = [
            (["/nvram/six", "6"], 0, "616263646566\n", ""),
            (["/nvram/six", "5"], 1, "", "rodevirevi: /nvram/six: too large\n"),
            (["/nvram/empty"], 0, "\n", ""),
            (["/nvram/none"], 1, "", "rodevirevi: /nvram/none: not present\n"),
        ]
        for args, status, stdout, stderr in cases:
            with self.subTest(args=args):
                result = self.tool("read", *args)
                self.assertEqual((status, stdout, stderr),
                                 (result.returncode, result.stdout, result.stderr))

    def unwritable(self, *paths):
        """Takes the write permission from each path, and gives run()'s arguments for a user whom
        the modes hold back. Root passes every mode check, so the tool then runs as nobody, from a
        copy that nobody may reach: the build tree may lie in a folder closed to others, as root's
        home is."""
        for path in paths:
            mode = os.stat(path).st_mode
            os.chmod(path, mode & 0o555)
            self.addCleanup(os.chmod, path, mode)
        os.chmod(self.dir, 0o755)
        if os.geteuid() != 0:
            return {}
        return {"before_tool": ["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"],
                "tool": reachable_tool(self)}

    def test_failed_write_says_why(self):
        os.mkdir(self.path("folder"))
        os.mkdir(self.path("locked"))
        for name in ("kept", "sealed"):
            with open(self.path(name), "wb") as f:
                f.write(b"\x01")
        # The read-only file system refuses a file whose mode would let its owner write, so that
        # its reason is the only one; the modes refuse the sealed file and the locked folder.
        held_back = self.unwritable(self.path("sealed"), self.path("locked"))
        cases = [
            ("/nvram/missing/rec", False, {}, "folder not present"),
            ("/nvram/folder", False, {}, "a directory"),
            ("/nvram/kept/rec", False, {}, "not a directory"),
            ("/nvram/kept", True, {}, "read-only file system"),
            ("/nvram/new", True, {}, "read-only file system"),
            ("/nvram/sealed", False, held_back, "permission denied"),
            ("/nvram/locked/new", False, held_back, "permission denied"),
            # A device that is always full shows nothing in the way of a write, so the tool says
            # no more than that the write failed.
            ("/dev/full", False, {}, None),
        ]
        for path, read_only, user, reason in cases:
            with self.subTest(path=path, read_only=read_only, held_back=bool(user)):
                result = run(["write", path, "02"], self.dir, read_only=read_only, **user)
                message = f"rodevirevi: {path}: cannot write" + (f": {reason}" if reason else "")
                self.assertEqual((1, "", message + "\n"),
                                 (result.returncode, result.stdout, result.stderr))
        for name in ("kept", "sealed"):
            with open(self.path(name), "rb") as f:
                self.assertEqual(b"\x01", f.read())
        self.assertEqual(sorted(["folder", "locked", "kept", "sealed"]),
                         sorted(os.listdir(self.dir)))
        self.assertEqual([], os.listdir(self.path("locked")))

    def test_failed_write_through_a_dangling_link_says_why(self):
        # The write creates the link's target, so the target's folder is the one that counts,
        # taken from the link's own folder when the link is relative.
        for folder in ["open", "locked", "locked/full"]:
            os.mkdir(self.path(folder))
        os.chmod(self.path("open"), 0o777)
        links = {"locked/pin": "../open/missing/pin", "locked/absolute": "/nvram/open/missing/pin",
                 "open/pin": "../locked/full/pin", "open/chained": "pin",
                 "open/free": "../open/pin-target"}
        for link, target in links.items():
            os.symlink(target, self.path(link))
        held_back = self.unwritable(self.path("locked"), self.path("locked/full"))
        cases = [
            ("/nvram/locked/pin", "cannot write: folder not present"),
            ("/nvram/locked/absolute", "cannot write: folder not present"),
            ("/nvram/open/pin", "cannot write: permission denied"),
            ("/nvram/open/chained", "cannot write: permission denied"),
        ]
        for path, message in cases:
            with self.subTest(path=path):
                result = run(["write", path, "02"], self.dir, read_only=False, **held_back)
                self.assertEqual((1, "", f"rodevirevi: {path}: {message}\n"),
                                 (result.returncode, result.stdout, result.stderr))
        # The ordinary case: a link whose target's folder takes the new file is written through.
        result = run(["write", "/nvram/open/free", "02"], self.dir, read_only=False, **held_back)
        self.assertEqual((0, "", ""), (result.returncode, result.stdout, result.stderr))
        with open(self.path("open", "pin-target"), "rb") as f:
            self.assertEqual(b"\x02", f.read())

    def test_failed_write_of_a_relative_path_says_why(self):
        # The folder of a bare name is the working folder.
        os.mkdir(self.path("locked"))
        held_back = self.unwritable(self.path("locked"))
        in_locked = held_back.get("before_tool", []) + ["env", "--chdir=/nvram/locked"]
        for path in ["rec", "./rec"]:
            with self.subTest(path=path):
                result = run(["write", path, "02"], self.dir, read_only=False,
                             **{**held_back, "before_tool": in_locked})
                self.assertEqual((1, "", f"rodevirevi: {path}: cannot write: permission denied\n"),
                                 (result.returncode, result.stdout, result.stderr))
        self.assertEqual([], os.listdir(self.path("locked")))

    def test_read_of_a_directory(self):
        os.mkdir(self.path("folder"))
        result = self.tool("read", "/nvram/folder")
        self.assertEqual((1, "", "rodevirevi: /nvram/folder: a directory\n"),
                         (result.returncode, result.stdout, result.stderr))


class WriteToDepartingReaderTest(TempDirTest):
    """`write` to a FIFO whose reader goes away while the write waits for room: the library's
    SIGPIPE is no longer the tool's death, and the tool says that it could not write."""

    def opened_elsewhere(self, path):
        """Whether a process other than this one holds `path` open, by its inode, which names it
        in any mount namespace."""
        target = os.stat(path)
        for pid in filter(str.isdigit, os.listdir("/proc")):
            if int(pid) == os.getpid():
                continue
            try:
                fds = os.listdir(f"/proc/{pid}/fd")
            except OSError:
                continue
            for fd in fds:
                try:
                    held = os.stat(f"/proc/{pid}/fd/{fd}")
                except OSError:
                    continue
                if (held.st_dev, held.st_ino) == (target.st_dev, target.st_ino):
                    return True
        return False

    def test_write_fails_with_a_reason(self):
        fifo = self.path("fifo")
        os.mkfifo(fifo, 0o600)
        reader = os.open(fifo, os.O_RDONLY | os.O_NONBLOCK)
        filler = os.open(fifo, os.O_WRONLY | os.O_NONBLOCK)
        self.addCleanup(os.close, filler)
        # Full, so that the tool's one byte waits for room until the reader has gone.
        try:
            while True:
                os.write(filler, b"\0" * 4096)
        except BlockingIOError:
            pass
        command = [CONFIG.device_root, "--nvram", self.dir, "--"] + CONFIG.tool
        tool = subprocess.Popen(command + ["write", "/nvram/fifo", "01"], stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE, encoding="utf-8")
        self.addCleanup(tool.kill)
        deadline = time.monotonic() + 60
        while not self.opened_elsewhere(fifo) and tool.poll() is None:
            self.assertLess(time.monotonic(), deadline, "the tool never opened the FIFO")
            time.sleep(0.01)
        os.close(reader)
        stdout, stderr = tool.communicate(timeout=60)
        self.assertEqual((1, "", "rodevirevi: /nvram/fifo: cannot write\n"),
                         (tool.returncode, stdout, stderr))


class PropTest(unittest.TestCase):
    def test_property_text_and_hex(self):
        cases = [
            (["ro.boot.binfo.product"], 0, "quarra\n", ""),
            (["ro.build.type"], 0, "userdebug\n", ""),
            (["no.such.property"], 0, "\n", ""),
            (["--hex", "40", "ro.boot.binfo.processor_id"], 0, PROC_ID + "\n", ""),
            (["--hex", "42", "ro.boot.binfo.processor_id"], 0, PROC_ID + "0000\n", ""),
            (["--hex", "1", "no.such.property"], 0, "00\n", ""),
            (["--hex", "39", "ro.boot.binfo.processor_id"], 1, "",
             "rodevirevi: ro.boot.binfo.processor_id: value too long\n"),
        ]
        for args, status, stdout, stderr in cases:
            with self.subTest(args=args):
                result = run_on("device", ["prop"] + args)
                self.assertEqual((status, stdout, stderr),
                                 (result.returncode, result.stdout, result.stderr))


class PropertyFileTest(TempDirTest):
    """The property stand-in loads its file before the tool's main(), from whatever
    RODEVIREVI_PROPERTY_FILE names, set here in the device root."""

    def tool_with_property_file(self, value, *args):
        return run(list(args), self.dir, before_tool=["env", f"RODEVIREVI_PROPERTY_FILE={value}"])

    def test_empty_name_is_no_file(self):
        for args, stdout in [(["--version"], f"rodevirevi {CONFIG.version}\n"),
                             (["prop", "ro.build.type"], "\n")]:
            with self.subTest(args=args):
                result = self.tool_with_property_file("", *args)
                self.assertEqual((0, stdout, ""), (result.returncode, result.stdout, result.stderr))

    def test_file_that_is_not_regular_gives_no_properties(self):
        # A FIFO without a writer would hold the program before main() for good.
        os.mkfifo(self.path("fifo"))
        os.mkdir(self.path("folder"))
        for name in ["/nvram/fifo", "/nvram/folder", "/dev/null", "/nvram/absent"]:
            with self.subTest(name=name):
                result = self.tool_with_property_file(name, "prop", "ro.build.type")
                self.assertEqual(
                    (0, "\n", f"libcutils stand-in: cannot read property file {name}\n"),
                    (result.returncode, result.stdout, result.stderr))

    def test_regular_file_under_a_lease_is_read(self):
        # A lease holder that gives its lease up when asked, as a backup or indexing daemon
        # would: the stand-in waits for it rather than read nothing.
        with open(self.path("build.prop"), "w", encoding="utf-8") as f:
            f.write("ro.build.type=leased\n")
        holder = os.open(self.path("build.prop"), os.O_RDONLY)
        self.addCleanup(os.close, holder)
        asked = []

        def give_up_lease(signum, frame):
            asked.append(signum)
            fcntl.fcntl(holder, fcntl.F_SETLEASE, fcntl.F_UNLCK)

        self.addCleanup(signal.signal, signal.SIGIO, signal.signal(signal.SIGIO, give_up_lease))
        fcntl.fcntl(holder, fcntl.F_SETLEASE, fcntl.F_WRLCK)
        result = self.tool_with_property_file("/nvram/build.prop", "prop", "ro.build.type")
        self.assertEqual((0, "leased\n", ""), (result.returncode, result.stdout, result.stderr))
        self.assertEqual([signal.SIGIO], asked)


class RandTest(TempDirTest):
    def test_prints_count_bytes(self):
        for count in [1, 17, 4096]:
            with self.subTest(count=count):
                result = run(["rand", str(count)], self.dir)
                self.assertEqual((0, ""), (result.returncode, result.stderr))
                digits = result.stdout.rstrip("\n")
                self.assertEqual(digits + "\n", result.stdout)
                self.assertEqual(2 * count, len(digits))
                self.assertEqual(bytes.fromhex(digits).hex(), digits)

    def test_bytes_come_from_the_service(self):
        # Two 32-byte draws agree only if nothing was drawn at all.
        first, second = (run(["rand", "32"], self.dir).stdout for _ in range(2))
        self.assertNotEqual(first, second)


GROUPS = {
    "listing": [ListingTest],
    "get": [GetTest],
    "json": [JsonTest],
    "check": [CheckTest],
    "misuse": [MisuseTest],
    "version": [VersionTest],
    "files": [FileTest, WriteToDepartingReaderTest],
    "prop": [PropTest, PropertyFileTest],
    "rand": [RandTest],
}


def main():
    global CONFIG
    parser = argparse.ArgumentParser()
    parser.add_argument("group", choices=sorted(GROUPS))
    parser.add_argument("--device-root", required=True)
    parser.add_argument("--examples", required=True)
    parser.add_argument("--expected", required=True)
    parser.add_argument("--version", required=True, help="the project's version")
    parser.add_argument("tool", nargs="+")
    CONFIG = parser.parse_args()
    loader = unittest.TestLoader()
    suite = unittest.TestSuite(loader.loadTestsFromTestCase(case) for case in GROUPS[CONFIG.group])
    result = unittest.TextTestRunner(verbosity=2).run(suite)
    return 0 if result.wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(main())
