#!/usr/bin/env python3
"""Compiles the device kit's SELinux policy with SELinux's own tools, together with a small base
that declares the platform names the kit uses, and shows on the compiled policy what the kit
grants and what it does not.

The policy is built twice, as the platform builds a vendor policy: m4 over the policy files in the
platform's order, then checkpolicy to a binary policy, and checkpolicy to CIL compiled by secilc,
which is how a device of this release compiles its split policy at boot. Every check runs on
both binaries.

This does not replace building the device's policy in the platform tree, against the platform's
own policy and its neverallow rules: the base here has only the names the kit uses.

usage: sepolicy_test.py --kit DIR --platform DIR --clients FILE --init-rc FILE --records DIR
                        --props FILE --work DIR
"""
import argparse
import glob
import os
import re
import shutil
import subprocess
import sys
import unittest

CONFIG = None
POLICIES = {}

# Each program with the Debian package it comes from; a missing one fails the test.
TOOLS = {
    "m4": "m4",
    "checkpolicy": "checkpolicy",
    "secilc": "secilc",
    "sesearch": "setools",
    "seinfo": "setools",
    "setfiles": "policycoreutils",
    "matchpathcon": "selinux-utils",
}

# The order in which the platform's build joins the policy files of every policy folder.
POLICY_FILES = [
    "security_classes", "initial_sids", "access_vectors", "global_macros", "neverallow_macros",
    "mls_macros", "mls_decl", "mls", "policy_capabilities", "te_macros", "attributes",
    "ioctl_defines", "ioctl_macros", "*.te", "roles_decl", "roles", "users",
    "initial_sid_contexts", "fs_use", "genfs_contexts", "port_contexts",
]
POLICY_VERSION = "30"

RECORD_TYPE = "rodevirevi_nvram_file"
PROPERTY_TYPE = "rodevirevi_binfo_prop"
CLIENT = "identity_reader"
BYSTANDER = "bystander"

# What the macro gives a client: search on the folders, open, read and getattr on the records,
# and the platform's get_prop(), which is r_file_perms on the property's file.
GRANTED = {
    (RECORD_TYPE, "dir"): {"search"},
    (RECORD_TYPE, "file"): {"open", "read", "getattr"},
    (PROPERTY_TYPE, "file"): {"getattr", "open", "read", "ioctl", "lock"},
}
READ_RECORD = {(RECORD_TYPE, "dir"): {"search"}, (RECORD_TYPE, "file"): {"open", "read", "getattr"}}
# Every permission that changes a file or folder, its contents, its label or its name.
CHANGING = ["write", "append", "create", "setattr", "unlink", "link", "rename", "relabelfrom",
            "relabelto", "add_name", "remove_name", "reparent", "rmdir", "mounton", "swapon",
            "quotaon"]

RULE = re.compile(r"^allow (\S+) (\S+):(\S+) (?:\{ ([^}]*) \}|(\S+));$")


def tool(name, *args, check=True):
    return subprocess.run([name, *args], capture_output=True, text=True, check=check,
                          timeout=120)


def policy_sources():
    folders = [CONFIG.platform, CONFIG.kit, os.path.dirname(CONFIG.clients)]
    sources = []
    for pattern in POLICY_FILES:
        for folder in folders:
            sources += sorted(glob.glob(os.path.join(folder, pattern)))
    return sources


def build_policies():
    conf = os.path.join(CONFIG.work, "policy.conf")
    with open(conf, "w", encoding="utf-8") as out:
        subprocess.run(["m4", "--fatal-warnings", "-s", *policy_sources()], stdout=out,
                       check=True, timeout=120)
    binary = os.path.join(CONFIG.work, "policy." + POLICY_VERSION)
    tool("checkpolicy", "-M", "-c", POLICY_VERSION, "-o", binary, conf)
    cil = os.path.join(CONFIG.work, "policy.cil")
    tool("checkpolicy", "-C", "-M", "-c", POLICY_VERSION, "-o", cil, conf)
    from_cil = os.path.join(CONFIG.work, "policy-from-cil." + POLICY_VERSION)
    tool("secilc", "-M", "true", "-c", POLICY_VERSION, "-f", os.devnull, "-o", from_cil, cil)
    return {"checkpolicy": binary, "secilc": from_cil}


def rules(policy, *criteria):
    """The allow rules that sesearch finds, as {(target, class): permissions} per source."""
    found = {}
    output = tool("sesearch", "-A", *criteria, policy).stdout
    for line in output.splitlines():
        if not line.strip():
            continue
        match = RULE.match(line.strip())
        if not match:
            raise AssertionError(f"sesearch printed a line that is no allow rule: {line}")
        source, target, klass, many, one = match.groups()
        perms = set((many or one).split())
        found.setdefault(source, {}).setdefault((target, klass), set()).update(perms)
    return found


def attribute_types(policy, attribute):
    output = tool("seinfo", "-a", attribute, "-x", policy).stdout
    return {line.strip() for line in output.splitlines()[2:] if line.strip()}


def context_types(path):
    """The type of each context in a file_contexts or property_contexts file."""
    types = []
    with open(path, encoding="utf-8") as f:
        for line in f:
            fields = line.split("#", 1)[0].split()
            if fields:
                types.append(fields[-1].split(":")[2])
    return types


def context_lines(path):
    with open(path, encoding="utf-8") as f:
        return [line.split() for line in f if line.split() and not line.startswith("#")]


class GrantTest(unittest.TestCase):
    def test_client_gets_exactly_what_the_macro_promises(self):
        for name, policy in POLICIES.items():
            with self.subTest(policy=name):
                self.assertEqual({CLIENT: GRANTED}, rules(policy, "-s", CLIENT))

    def test_client_can_read_a_record(self):
        for name, policy in POLICIES.items():
            with self.subTest(policy=name):
                granted = rules(policy, "-s", CLIENT, "-t", RECORD_TYPE).get(CLIENT, {})
                for (target, klass), perms in READ_RECORD.items():
                    self.assertLessEqual(perms, granted.get((target, klass), set()),
                                         f"{CLIENT} may not {perms} {target}:{klass}")

    def test_domain_without_the_macro_gets_nothing(self):
        for name, policy in POLICIES.items():
            for target in [RECORD_TYPE, PROPERTY_TYPE]:
                with self.subTest(policy=name, target=target):
                    self.assertEqual({}, rules(policy, "-s", BYSTANDER, "-t", target))

    def test_nothing_may_change_a_record_or_a_property(self):
        for name, policy in POLICIES.items():
            for target in [RECORD_TYPE, PROPERTY_TYPE]:
                with self.subTest(policy=name, target=target):
                    self.assertEqual({}, rules(policy, "-t", target, "-p", ",".join(CHANGING)))


class ContextsTest(unittest.TestCase):
    def contexts_files(self):
        return {"file_contexts": ("file_type", os.path.join(CONFIG.kit, "file_contexts")),
                "property_contexts": ("property_type",
                                      os.path.join(CONFIG.kit, "property_contexts"))}

    def test_every_context_is_valid_in_the_policy(self):
        # property_contexts has the two-column form of file_contexts, key and context, so
        # setfiles checks its contexts the same way; Debian's libselinux has no property backend.
        for name, policy in POLICIES.items():
            for file_name, (_, path) in self.contexts_files().items():
                with self.subTest(policy=name, file=file_name):
                    result = tool("setfiles", "-c", policy, path, check=False)
                    self.assertEqual(0, result.returncode, result.stderr)

    def test_validation_refuses_a_type_the_policy_lacks(self):
        # Shows that the check above can fail: the same file with its type misspelt.
        policy = POLICIES["checkpolicy"]
        for file_name, (_, path) in self.contexts_files().items():
            with self.subTest(file=file_name):
                with open(path, encoding="utf-8") as f:
                    text = f.read().replace(":s0", "_misspelt:s0")
                wrong = os.path.join(CONFIG.work, "misspelt_" + file_name)
                with open(wrong, "w", encoding="utf-8") as f:
                    f.write(text)
                result = tool("setfiles", "-c", policy, wrong, check=False)
                self.assertNotEqual(0, result.returncode)
                self.assertIn("_misspelt", result.stderr)

    def test_each_type_is_of_its_kind(self):
        # Platform rules that hold for every file type or property type must cover these too.
        # secilc drops an attribute that no rule names, so only checkpolicy's binary keeps them.
        policy = POLICIES["checkpolicy"]
        for file_name, (attribute, path) in self.contexts_files().items():
            with self.subTest(file=file_name):
                types = context_types(path)
                self.assertTrue(types)
                self.assertLessEqual(set(types), attribute_types(policy, attribute))

    def labels(self, paths):
        output = tool("matchpathcon", "-f", os.path.join(CONFIG.kit, "file_contexts"),
                      *paths, check=False).stdout
        return dict(line.split("\t", 1) for line in output.splitlines())

    def test_the_store_and_nothing_else_is_labelled(self):
        store = ["/nvram"]
        for folder, dirs, files in os.walk(CONFIG.records):
            relative = os.path.relpath(folder, CONFIG.records)
            base = "/nvram" if relative == "." else "/nvram/" + relative
            store += [base + "/" + name for name in dirs + files]
        with open(CONFIG.init_rc, encoding="utf-8") as f:
            made = re.findall(r"^\s*(?:mkdir|restorecon_recursive)\s+(\S+)", f.read(), re.M)
        self.assertIn("/nvram/prdid/imei", store)
        self.assertIn("/nvram", made)
        expected = f"u:object_r:{RECORD_TYPE}:s0"
        labels = self.labels(store + made)
        for path in store + made:
            with self.subTest(path=path):
                self.assertEqual(expected, labels.get(path))
        others = ["/nvramx", "/nvram2/bsn", "/data/nvram/prdid/imei", "/"]
        labels = self.labels(others)
        for path in others:
            with self.subTest(path=path):
                self.assertNotEqual(expected, labels.get(path))

    def test_init_restores_the_labels_of_the_store(self):
        with open(CONFIG.init_rc, encoding="utf-8") as f:
            self.assertRegex(f.read(), r"(?m)^\s*restorecon_recursive /nvram$")

    def test_the_property_prefix_covers_the_boot_information(self):
        lines = context_lines(os.path.join(CONFIG.kit, "property_contexts"))
        self.assertEqual([2], sorted({len(fields) for fields in lines}))
        prefixes = [fields[0] for fields in lines]
        with open(CONFIG.props, encoding="utf-8") as f:
            keys = re.findall(r"^(ro\.boot\.binfo\.[^=]+)=", f.read(), re.M)
        self.assertEqual(4, len(keys))
        for key in keys:
            with self.subTest(key=key):
                self.assertEqual(1, sum(key.startswith(prefix) for prefix in prefixes))


def main():
    global CONFIG, POLICIES
    parser = argparse.ArgumentParser(description=__doc__)
    for option in ["--kit", "--platform", "--clients", "--init-rc", "--records", "--props",
                   "--work"]:
        parser.add_argument(option, required=True)
    CONFIG = parser.parse_args()
    missing = [f"{name} (Debian package {package})" for name, package in TOOLS.items()
               if shutil.which(name) is None]
    if missing:
        print("not found: " + ", ".join(missing))
        return 1
    os.makedirs(CONFIG.work, exist_ok=True)
    try:
        POLICIES = build_policies()
    except subprocess.CalledProcessError as error:
        print(f"FAIL: {' '.join(error.cmd)} (exit {error.returncode}):\n{error.stderr or ''}")
        return 1
    print(f"compiled: {', '.join(POLICIES.values())}")
    suite = unittest.TestSuite(unittest.TestLoader().loadTestsFromTestCase(case)
                               for case in [GrantTest, ContextsTest])
    result = unittest.TextTestRunner(verbosity=2).run(suite)
    return 0 if result.wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(main())
