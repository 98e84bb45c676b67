#!/usr/bin/env python3
"""Runs `rodevirevi check --integration` inside the device root on copies of the sample devices,
each with its kernel command line and device tree, and on variants of them whose store has the
wrong owner, mode or SELinux label, lies on a file system without extended attributes or fails to
give its labels (strace injects the failures), or whose boot information can come from the
command line or a device tree that init would not read as it should.

usage: integration_test.py --device-root PATH --examples DIR --expected DIR -- TOOL_COMMAND...

TOOL_COMMAND is the tool with whatever runs it (an emulator in a cross build).
"""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
from strace_support import strace_refusal, traced_environment  # noqa: E402

CONFIG = None

IS_ROOT = os.geteuid() == 0
OK = ["ok: identity records, boot properties and the device's integration are sound"]
LABEL = "security.selinux"
STORE_LABEL = b"u:object_r:rodevirevi_nvram_file:s0\0"
SOUND_CMDLINE = "console=ttyMSM0,115200n8 androidboot.hardware=quarra\n"
DT_DIR = "device-tree/firmware/android"
IMEI = "/nvram/prdid/imei"
# In the order the tool takes them.
RECORDS = ["boardid/bsn", "boardid/jdm_bsn", "prdid/pin", "boardid/macaddressbt",
           "boardid/macaddresswlan", "prdid/imei", "prdid/imei_2", "prdid/meid"]


def copy_device(name, directory):
    """A copy of a sample device with the modes and owner a sound device has: a checkout's own
    depend on its umask and on who made it."""
    root = os.path.join(directory, name)
    shutil.copytree(os.path.join(CONFIG.examples, name), root)
    for folder, _, files in os.walk(os.path.join(root, "nvram")):
        os.chmod(folder, 0o755)
        for file in files:
            os.chmod(os.path.join(folder, file), 0o644)
    if IS_ROOT:
        for folder, _, files in os.walk(root):
            for entry in [folder] + [os.path.join(folder, f) for f in files]:
                os.lchown(entry, 0, 0)
    return root


def run(root, args=("check", "--integration"), device_tree=True, around=(), before_tool=(),
        env=None):
    """The tool inside the device root that the copy `root` describes, `around` the device root
    and `before_tool` inside it. A caller without root is mapped to root, so that its own files
    show as root's, as a device's are."""
    command = list(around) + [CONFIG.device_root, "--nvram", os.path.join(root, "nvram"),
                              "--read-only", "--props", os.path.join(root, "build.prop"),
                              "--cmdline", os.path.join(root, "cmdline"), "--caller-is-root"]
    command += ["--device-tree", os.path.join(root, "device-tree")] if device_tree else []
    command += ["--"] + list(before_tool) + CONFIG.tool + list(args)
    return subprocess.run(command, capture_output=True, encoding="utf-8", timeout=120, env=env)


def expected(file_name):
    with open(os.path.join(CONFIG.expected, file_name), encoding="utf-8") as f:
        return f.read()


def store_path(root, device_path):
    """Where the sandbox's /nvram/... lies in the copy."""
    return os.path.normpath(os.path.join(root, "nvram", os.path.relpath(device_path, "/nvram")))


def store_paths(root):
    nvram = os.path.join(root, "nvram")
    paths = []
    for folder, _, files in os.walk(nvram):
        paths += [folder] + [os.path.join(folder, f) for f in files]
    return paths


def labels_settable(directory):
    """None where this kernel and file system keep security.selinux as given, else why not."""
    probe = os.path.join(directory, "label-probe")
    open(probe, "wb").close()
    try:
        os.setxattr(probe, LABEL, STORE_LABEL)
        kept = os.getxattr(probe, LABEL) == STORE_LABEL
    except OSError as error:
        return f"cannot set {LABEL} here: {error.strerror}"
    finally:
        os.remove(probe)
    return None if kept else f"{LABEL} does not keep the value set"


def labelled_device(root):
    """The copy `root` with every path of its store labelled as the store's."""
    for path in store_paths(root):
        os.setxattr(path, LABEL, STORE_LABEL)
    return root


class DeviceTest(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="rodevirevi-integration-")
        self.addCleanup(shutil.rmtree, self.dir)

    def device(self, name="device"):
        return copy_device(name, tempfile.mkdtemp(dir=self.dir))

    def check(self, root, **kwargs):
        """The exit status and the findings, with nothing on stderr."""
        result = run(root, **kwargs)
        self.assertEqual("", result.stderr)
        return result.returncode, result.stdout.splitlines()

    def assert_findings(self, findings, root, **kwargs):
        self.assertEqual((1, findings) if findings else (0, OK), self.check(root, **kwargs))


class SampleTest(DeviceTest):
    def test_each_sample_device(self):
        for name, status in [("device", 0), ("broken-device", 1)]:
            with self.subTest(device=name):
                result = run(self.device(name))
                self.assertEqual(expected(name + "-integration.txt"), result.stdout)
                self.assertEqual((status, ""), (result.returncode, result.stderr))

    def test_plain_check_ignores_the_integration(self):
        # The integration's faults are no concern of the values' check, which keeps its output.
        root = self.device()
        os.chmod(store_path(root, IMEI), 0o666)
        with open(os.path.join(root, "cmdline"), "w", encoding="utf-8") as f:
            f.write("androidboot.binfo.zazi_rovozuzu=false\n")
        result = run(root, args=["check"])
        self.assertEqual((0, expected("device-check.txt"), ""),
                         (result.returncode, result.stdout, result.stderr))

    def test_without_a_device_tree(self):
        # A host has no device tree at all, so nothing there can supply the boot information.
        if os.path.exists("/proc/device-tree"):
            self.skipTest("this machine has a device tree of its own")
        status, got = self.check(self.device(), device_tree=False)
        self.assertEqual((1, ["/proc/device-tree/firmware/android: not present"]), (status, got))


class StoreTest(DeviceTest):
    def test_modes(self):
        cases = [
            (IMEI, 0o664, [f"{IMEI}: writable by group (mode 0664)"]),
            (IMEI, 0o646, [f"{IMEI}: writable by others (mode 0646)"]),
            (IMEI, 0o666, [f"{IMEI}: writable by group (mode 0666)",
                           f"{IMEI}: writable by others (mode 0666)"]),
            # Only writes matter: a record no one may read is the readers' concern.
            (IMEI, 0o400, None),
            (IMEI, 0o4755, None),
            ("/nvram/boardid", 0o777, ["/nvram/boardid: writable by group (mode 0777)",
                                       "/nvram/boardid: writable by others (mode 0777)"]),
            # Whoever may write a folder may rename another file over a record within.
            ("/nvram/prdid", 0o775, ["/nvram/prdid: writable by group (mode 0775)"]),
            ("/nvram/prdid", 0o2770, ["/nvram/prdid: writable by group (mode 2770)"]),
            # A group of the readers may search and list it.
            ("/nvram/prdid", 0o750, None),
            ("/nvram", 0o757, ["/nvram: writable by others (mode 0757)"]),
            ("/nvram", 0o775, ["/nvram: writable by group (mode 0775)"]),
        ]
        for path, mode, findings in cases:
            with self.subTest(path=path, mode=oct(mode)):
                root = self.device()
                os.chmod(store_path(root, path), mode)
                self.assert_findings(findings, root)

    def test_kinds(self):
        # The library follows a link, but the link's own owner and mode say nothing of the file.
        root = self.device()
        imei = store_path(root, IMEI)
        os.rename(imei, imei + ".real")
        os.symlink("imei.real", imei)
        self.assert_findings([f"{IMEI}: not a regular file"], root)

        root = self.device()
        boardid = store_path(root, "/nvram/boardid")
        shutil.rmtree(boardid)
        open(boardid, "wb").close()
        status, got = self.check(root)
        self.assertEqual(1, status)
        self.assertIn("/nvram/boardid: not a directory", got)

    def test_owners(self):
        if not IS_ROOT:
            self.skipTest("only root can give a file to another owner")
        cases = [
            (IMEI, (1000, 0), [f"{IMEI}: owned by uid 1000, not root"]),
            # The group owner is not checked: only its write bit counts.
            (IMEI, (0, 1000), None),
            ("/nvram/prdid", (1000, 1000), ["/nvram/prdid: owned by uid 1000, not root"]),
            ("/nvram", (1, 0), ["/nvram: owned by uid 1, not root"]),
        ]
        for path, (uid, gid), findings in cases:
            with self.subTest(path=path, owner=(uid, gid)):
                root = self.device()
                os.lchown(store_path(root, path), uid, gid)
                self.assert_findings(findings, root)

    def test_every_fault_of_a_record_together(self):
        if not IS_ROOT:
            self.skipTest("only root can give a file to another owner")
        root = self.device()
        os.chmod(store_path(root, IMEI), 0o666)
        os.lchown(store_path(root, IMEI), 1000, 0)
        self.assert_findings([f"{IMEI}: owned by uid 1000, not root",
                              f"{IMEI}: writable by group (mode 0666)",
                              f"{IMEI}: writable by others (mode 0666)"], root)


class LabelTest(DeviceTest):
    def setUp(self):
        super().setUp()
        reason = labels_settable(self.dir)
        if reason:
            self.skipTest(reason)

    def labelled_device(self):
        return labelled_device(self.device())

    def test_labels(self):
        wrong_text = "u:object_r:vendor_file:s0"
        wrong = wrong_text.encode() + b"\0"
        cases = [
            (IMEI, wrong, [f"{IMEI}: labelled {wrong_text}, not rodevirevi_nvram_file"]),
            ("/nvram", wrong, [f"/nvram: labelled {wrong_text}, not rodevirevi_nvram_file"]),
            # The type decides: a level with categories, or none, is no fault.
            (IMEI, b"u:object_r:rodevirevi_nvram_file:s0:c1,c2\0", None),
            (IMEI, b"u:object_r:rodevirevi_nvram_file", None),
            # A type that only begins with the store's is another type.
            (IMEI, b"u:object_r:rodevirevi_nvram_file_old:s0",
             [f"{IMEI}: labelled u:object_r:rodevirevi_nvram_file_old:s0, "
              "not rodevirevi_nvram_file"]),
            (IMEI, None, [f"{IMEI}: no SELinux label"]),
        ]
        for path, label, findings in cases:
            with self.subTest(path=path, label=label):
                root = self.labelled_device()
                if label is None:
                    os.removexattr(store_path(root, path), LABEL)
                else:
                    os.setxattr(store_path(root, path), LABEL, label)
                self.assert_findings(findings, root)

    def test_sound_with_and_without_labels(self):
        # A file system with no labels at all has nothing to check; one with labels has them all.
        self.assert_findings(None, self.labelled_device())
        self.assert_findings(None, self.device())


def failing_label_reads(error, path=None):
    """What runs the tool with every read of a label, or only those of `path`, failing with
    `error`, and the environment for it: LeakSanitizer stops the world with ptrace, which a traced
    program cannot do."""
    command = ["strace", "-f", "-qq", "-o", os.devnull, "-e", f"inject=lgetxattr:error={error}"]
    command += ["-P", path] if path else []
    return command + ["--"], traced_environment()


class LabelReadErrorTest(DeviceTest):
    """Only the answers that a path has no label, or that its file system keeps none, may let the
    store go without labels: any other failure to read one is a fault of its path."""

    def setUp(self):
        super().setUp()
        reason = strace_refusal()
        if reason:
            self.skipTest(reason)

    def test_every_read_fails(self):
        # Whatever labels the copy has, none can be read, so every path is in doubt.
        before_tool, env = failing_label_reads("ERANGE")
        paths = ["/nvram", "/nvram/boardid", "/nvram/prdid"] + [
            "/nvram/" + record for record in RECORDS]
        self.assert_findings([f"{path}: label too large (over 256 bytes)" for path in paths],
                             self.device(), before_tool=before_tool, env=env)

    def test_one_read_fails(self):
        reason = labels_settable(self.dir)
        if reason:
            self.skipTest(reason)
        cases = [
            ("ERANGE", [f"{IMEI}: label too large (over 256 bytes)"]),
            ("EIO", [f"{IMEI}: label: input/output error"]),
            # The one answer that the path has no label, where every other has one.
            ("ENODATA", [f"{IMEI}: no SELinux label"]),
        ]
        for error, findings in cases:
            with self.subTest(error=error):
                before_tool, env = failing_label_reads(error, IMEI)
                self.assert_findings(findings, labelled_device(self.device()),
                                     before_tool=before_tool, env=env)


class StoreWithoutAttributesTest(DeviceTest):
    """A store, or a folder of it, on a file system that keeps no extended attributes at all, as
    a ramfs, whose label reads fail with ENOTSUP."""

    def setUp(self):
        super().setUp()
        if not IS_ROOT:
            self.skipTest("only root can mount a ramfs")

    def on_ramfs(self, root, device_path):
        """Moves the files of the copy's folder for `device_path` aside, and gives what runs the
        device root in a mount namespace of its own where a ramfs there holds them again."""
        folder = store_path(root, device_path)
        aside = tempfile.mkdtemp(dir=self.dir)
        os.rmdir(aside)
        os.rename(folder, aside)
        os.mkdir(folder)
        # Were a ramfs ever to keep labels, the cases would no longer show what they claim.
        probe = ("import errno, os, sys\n"
                 "try:\n"
                 f"    os.getxattr(sys.argv[1], {LABEL!r}, follow_symlinks=False)\n"
                 "except OSError as error:\n"
                 "    sys.exit(error.errno != errno.ENOTSUP)\n"
                 "sys.exit(1)\n")
        script = ('mount -t ramfs -o mode=0755 ramfs "$1" && cp -Rp -- "$2"/. "$1" || exit 1\n'
                  '"$3" -c "$4" "$1" || { echo "a ramfs keeps labels here" >&2; exit 1; }\n'
                  'shift 4 && exec "$@"\n')
        return ["unshare", "--mount", "--propagation", "private", "sh", "-c", script, "sh",
                folder, aside, sys.executable, probe]

    def test_whole_store(self):
        # Nothing there can keep a label, so there is none to check.
        root = self.device()
        self.assert_findings(None, root, around=self.on_ramfs(root, "/nvram"))

    def test_one_folder_of_a_labelled_store(self):
        reason = labels_settable(self.dir)
        if reason:
            self.skipTest(reason)
        root = labelled_device(self.device())
        folder = "/nvram/boardid"
        paths = [folder] + [f"{folder}/{name}"
                            for name in ["bsn", "jdm_bsn", "macaddressbt", "macaddresswlan"]]
        self.assert_findings([f"{path}: no SELinux label" for path in paths], root,
                             around=self.on_ramfs(root, folder))


class BootSourceTest(DeviceTest):
    def test_cmdline(self):
        binfo = ", so the command line can set the boot information, secure mode included"
        cases = [
            (SOUND_CMDLINE, None),
            ("", None),
            ("androidboot.binfo.zazi_rovozuzu=false\n",
             [f"/proc/cmdline: holds androidboot.binfo.zazi_rovozuzu{binfo}"]),
            ("console=ttyS0\tandroidboot.binfo.product=quarra androidboot.binfo.variant=x\n",
             [f"/proc/cmdline: holds androidboot.binfo.product{binfo}",
              f"/proc/cmdline: holds androidboot.binfo.variant{binfo}"]),
            # A key without a value is flagged too, whatever init makes of it.
            ("androidboot.binfo.processor_id",
             [f"/proc/cmdline: holds androidboot.binfo.processor_id{binfo}"]),
            ("androidboot.android_dt_dir=/proc/device-tree/firmware/factory/\n",
             ["/proc/cmdline: holds androidboot.android_dt_dir, so the command line can move the "
              "folder init reads the boot information from, secure mode included"]),
            # Keys that only look alike: init makes them no property under ro.boot.binfo.
            ("androidboot.binfo=1 xandroidboot.binfo.product=1 androidboot.hardware=binfo.x\n",
             None),
        ]
        for cmdline, findings in cases:
            with self.subTest(cmdline=cmdline):
                root = self.device()
                with open(os.path.join(root, "cmdline"), "w", encoding="utf-8") as f:
                    f.write(cmdline)
                self.assert_findings(findings, root)

    def test_device_tree(self):
        # Each case replaces files of the folder: bytes, a folder, a link to a sound file, or
        # None, which removes one.
        folder = "/proc/device-tree/firmware/android"
        unread = ", so init reads no boot information from the device tree"

        def unset(name):
            return (f"{folder}/{name}: not present, so init cannot set ro.boot.{name} from the "
                    "device tree")

        def not_regular(name):
            return (f"{folder}/{name}: not a regular file, so init cannot set ro.boot.{name} from "
                    "the device tree")

        def compatible(shown):
            return f'{folder}/compatible: holds {shown}, not "android,firmware\\0"{unread}'

        cases = [
            ({"binfo.zazi_rovozuzu": None}, [unset("binfo.zazi_rovozuzu")]),
            ({"binfo.product": None, "binfo.variant": None},
             [unset("binfo.product"), unset("binfo.variant")]),
            # init reads the folder only when its compatible is exactly this, less the NUL.
            ({"compatible": None}, [f"{folder}/compatible: not present{unread}"]),
            ({"compatible": b"nonsense\0"}, [compatible('"nonsense\\0"')]),
            ({"compatible": b"android,firmware"}, [compatible('"android,firmware"')]),
            ({"compatible": b"android,firmware\n\0"}, [compatible('"android,firmware\\x0a\\0"')]),
            ({"compatible": b"android,firmware\0android,other\0"},
             [compatible('"android,firmware\\0android,other\\0"')]),
            ({"compatible": "folder"}, [f"{folder}/compatible: not a regular file{unread}"]),
            # The value ends at the first NUL.
            ({"binfo.product": b""},
             [f"{folder}/binfo.product: empty, so init sets ro.boot.binfo.product to an empty "
              "value"]),
            ({"binfo.variant": b"\0"},
             [f"{folder}/binfo.variant: empty, so init sets ro.boot.binfo.variant to an empty "
              "value"]),
            # A value needs no NUL: init takes the file whole.
            ({"binfo.variant": b"quarra"}, None),
            ({"binfo.variant": b"quarra,eu\0"},
             [f"{folder}/binfo.variant: holds a comma, which init turns into a dot in "
              "ro.boot.binfo.variant"]),
            ({"binfo.zazi_rovozuzu": "folder"}, [not_regular("binfo.zazi_rovozuzu")]),
            # A link is no regular file to init, which lists the folder and passes it over.
            ({"binfo.product": "link"}, [not_regular("binfo.product")]),
        ]
        for files, findings in cases:
            with self.subTest(files=files):
                root = self.device()
                dt = os.path.join(root, DT_DIR)
                for name, content in files.items():
                    path = os.path.join(dt, name)
                    if content == "link":
                        os.rename(path, path + ".real")
                        os.symlink(name + ".real", path)
                        continue
                    os.remove(path)
                    if content == "folder":
                        os.mkdir(path)
                    elif content is not None:
                        with open(path, "wb") as f:
                            f.write(content)
                self.assert_findings(findings, root)

    def test_without_the_folder(self):
        root = self.device()
        shutil.rmtree(os.path.join(root, DT_DIR))
        self.assert_findings(["/proc/device-tree/firmware/android: not present"], root)


class MisuseTest(DeviceTest):
    def test_refused_arguments(self):
        cases = [
            (["check", "--integration", "extra"], "check: wants no arguments, got 1"),
            (["check", "--bogus"], "check: unknown option '--bogus'"),
            (["check", "extra", "--integration"], "check: wants no arguments, got 2"),
        ]
        for args, message in cases:
            with self.subTest(args=args):
                result = run(self.device(), args=args)
                self.assertEqual(
                    (2, "", f"rodevirevi: {message}\nTry 'rodevirevi --help'.\n"),
                    (result.returncode, result.stdout, result.stderr))


def main():
    global CONFIG
    parser = argparse.ArgumentParser()
    parser.add_argument("--device-root", required=True)
    parser.add_argument("--examples", required=True)
    parser.add_argument("--expected", required=True)
    parser.add_argument("tool", nargs="+")
    CONFIG = parser.parse_args()
    suite = unittest.defaultTestLoader.loadTestsFromModule(sys.modules[__name__])
    result = unittest.TextTestRunner(verbosity=2).run(suite)
    return 0 if result.wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(main())
