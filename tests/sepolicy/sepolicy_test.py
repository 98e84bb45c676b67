#!/usr/bin/env python3
"""Compiles the device kit's SELinux policy with SELinux's own tools, together with a small base
that models the platform, and shows on the compiled policy what the kit grants and what it does
not.

The policy is built twice, as the platform's build makes the two policies of this release: m4
over the policy files in the platform's order, then checkpolicy -M to a binary policy, as for a
monolithic policy, and checkpolicy to CIL compiled by secilc, the compiler of the split policy.
Both check every neverallow rule, as the image's build does; init, compiling the split policy at
boot, passes secilc -N and checks none. Every check runs on both binaries.

The base models the platform of this release: its permissions and macros, the shell as an app's
domain, and the platform's rules over every dev_type, file_type and property_type (the shell's,
every domain's, fsck's, ueventd's and init's), with its neverallow rule on block devices. Against
these the kit must build with its neverallow rules checked, as it must in the platform's build,
and the kit's writes and reach are measured. Each grant to an app is added in a policy of its
own, to show that the kit's neverallow rules refuse it. This does not replace building the
device's policy in the platform tree, against the platform's whole policy and all its neverallow
rules: the base here has only the names and rules that bear on the kit's types.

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
# The platform base alone, without the kit: what it grants on every type of a kind.
PLATFORM_POLICY = None

# Each program with the Debian package it comes from; a missing one fails the test.
PATHS = {}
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
# Debian installs setfiles and matchpathcon in /usr/sbin, which an ordinary user's PATH lacks.
SBIN = ["/usr/local/sbin", "/usr/sbin", "/sbin"]

RECORD_TYPE = "rodevirevi_nvram_file"
PROPERTY_TYPE = "rodevirevi_binfo_prop"
BLOCK_TYPE = "rodevirevi_block_device"
CLIENT = "identity_reader"
BYSTANDER = "bystander"

# What the macro gives a client: search on the folders, open, read and getattr on the records
# (no map: read_file reads), and the platform's get_prop(), which is r_file_perms on the
# property's file, map included: the C library maps each property area read-only.
GRANTED = {
    (RECORD_TYPE, "dir"): {"search"},
    (RECORD_TYPE, "file"): {"open", "read", "getattr"},
    (PROPERTY_TYPE, "file"): {"getattr", "open", "read", "ioctl", "lock", "map"},
}
READ_RECORD = {(RECORD_TYPE, "dir"): {"search"}, (RECORD_TYPE, "file"): {"open", "read", "getattr"}}
# Every rule that names one of the kit's types itself, whoever holds it: the macro's, init's
# mount onto /nvram, and fsck's rw_file_perms on the identity partition.
KIT_RULES = {
    RECORD_TYPE: {CLIENT: {(RECORD_TYPE, "dir"): {"search"},
                           (RECORD_TYPE, "file"): {"open", "read", "getattr"}},
                  "init": {(RECORD_TYPE, "dir"): {"mounton"}}},
    PROPERTY_TYPE: {CLIENT: {(PROPERTY_TYPE, "file"): GRANTED[(PROPERTY_TYPE, "file")]}},
    BLOCK_TYPE: {"fsck": {(BLOCK_TYPE, "blk_file"): {"getattr", "open", "read", "ioctl", "lock",
                                                     "map", "append", "write"}}},
}
# Every permission that changes a file or folder, its contents, its label or its name.
WRITING = ["write", "append", "create", "setattr", "unlink", "link", "rename", "relabelfrom",
           "relabelto", "add_name", "remove_name", "reparent", "rmdir", "quotaon"]
# The attribute of every type of the kind, for each of the kit's types, over which the platform
# has rules of its own.
KIND = {RECORD_TYPE: "file_type", PROPERTY_TYPE: "property_type", BLOCK_TYPE: "dev_type"}
# The two that the library reads.
IDENTITY = [RECORD_TYPE, PROPERTY_TYPE]
# Every rule on the partition's node, the platform's over every dev_type included: fsck's own
# from the kit besides the status that it, its counterpart for untrusted storage and the shell
# may take of every block device; init's reading; ueventd's making and labelling of the node.
# The shell is the one app's domain here, with getattr alone.
PARTITION_RULES = {
    "fsck": {(BLOCK_TYPE, "blk_file"): KIT_RULES[BLOCK_TYPE]["fsck"][(BLOCK_TYPE, "blk_file")],
             ("dev_type", "blk_file"): {"getattr"}},
    "fsck_untrusted": {("dev_type", "blk_file"): {"getattr"}},
    "shell": {("dev_type", "blk_file"): {"getattr"}},
    "init": {("dev_type", "blk_file"): {"getattr", "open", "read", "ioctl", "lock", "map"}},
    "ueventd": {("dev_type", "blk_file"): {"create", "getattr", "relabelfrom", "relabelto",
                                           "setattr", "unlink"}},
}
# The by-name folder of a sample device, for the kit's template of the partition's context.
SAMPLE_BY_NAME = "platform/soc/7824900.sdhci/by-name"

RULE = re.compile(r"^allow (\S+) (\S+):(\S+) (?:\{ ([^}]*) \}|(\S+));$")


def find_tool(name):
    return shutil.which(name, path=os.pathsep.join([os.environ.get("PATH", os.defpath), *SBIN]))


def tool(name, *args, check=True):
    return subprocess.run([PATHS[name], *args], capture_output=True, text=True, check=check,
                          timeout=120)


def policy_sources(folders):
    sources = []
    for pattern in POLICY_FILES:
        for folder in folders:
            sources += sorted(glob.glob(os.path.join(folder, pattern)))
    return sources


def build_policy(work, folders, paths=("checkpolicy", "secilc")):
    """Compiles the policy files of the folders into work, by each of the named paths."""
    os.makedirs(work, exist_ok=True)
    conf = os.path.join(work, "policy.conf")
    with open(conf, "w", encoding="utf-8") as out:
        subprocess.run([PATHS["m4"], "--fatal-warnings", "-s", *policy_sources(folders)],
                       stdout=out, check=True, timeout=120)
    built = {}
    if "checkpolicy" in paths:
        built["checkpolicy"] = os.path.join(work, "policy." + POLICY_VERSION)
        tool("checkpolicy", "-M", "-c", POLICY_VERSION, "-o", built["checkpolicy"], conf)
    if "secilc" in paths:
        cil = os.path.join(work, "policy.cil")
        tool("checkpolicy", "-C", "-M", "-c", POLICY_VERSION, "-o", cil, conf)
        built["secilc"] = os.path.join(work, "policy-from-cil." + POLICY_VERSION)
        tool("secilc", "-M", "true", "-c", POLICY_VERSION, "-f", os.devnull, "-o",
             built["secilc"], cil)
    return built


def device_folders():
    return [CONFIG.platform, CONFIG.kit, os.path.dirname(CONFIG.clients)]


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


def partition_contexts():
    """The file_contexts template for the identity partition, filled in for a sample device."""
    with open(os.path.join(CONFIG.kit, "file_contexts"), encoding="utf-8") as f:
        templates = [line[1:] for line in f if line.startswith("#/dev/block/")]
    path = os.path.join(CONFIG.work, "partition_contexts")
    with open(path, "w", encoding="utf-8") as f:
        for line in templates:
            f.write(line.replace("<by-name>", SAMPLE_BY_NAME).replace("<partition>", "nvram"))
    return path


def context_lines(path):
    with open(path, encoding="utf-8") as f:
        return [line.split() for line in f if line.split() and not line.startswith("#")]


def platform_rules_over(attribute, *criteria, source=None):
    """The platform base's own rules that sesearch finds by the criteria and that name the
    attribute as their target, and the source, if given, as theirs. Picked here rather than by
    sesearch, which takes the attributes of the base alone, none of which has a type yet, for one
    another."""
    found = {}
    for holder, granted in rules(PLATFORM_POLICY, *criteria).items():
        on_all = {key: perms for key, perms in granted.items() if key[0] == attribute}
        if on_all and source in (None, holder):
            found[holder] = on_all
    return found


class GrantTest(unittest.TestCase):
    def test_client_gets_exactly_what_the_macro_promises(self):
        # Besides, it has what the platform gives every domain, as the bystander has.
        for name, policy in POLICIES.items():
            with self.subTest(policy=name):
                every_domain = rules(policy, "-s", BYSTANDER)
                self.assertEqual({CLIENT: GRANTED, **every_domain}, rules(policy, "-s", CLIENT))

    def test_client_can_read_a_record(self):
        for name, policy in POLICIES.items():
            with self.subTest(policy=name):
                granted = rules(policy, "-s", CLIENT, "-t", RECORD_TYPE).get(CLIENT, {})
                for (target, klass), perms in READ_RECORD.items():
                    self.assertLessEqual(perms, granted.get((target, klass), set()),
                                         f"{CLIENT} may not {perms} {target}:{klass}")

    def test_each_rule_on_the_kit_types_is_the_kit_own(self):
        # -dt: the rules that name the type itself, not those on an attribute it has.
        for name, policy in POLICIES.items():
            for target, expected in KIT_RULES.items():
                with self.subTest(policy=name, target=target):
                    self.assertEqual(expected, rules(policy, "-t", target, "-dt"))

    def test_domain_without_the_macro_gets_only_what_the_platform_gives_every_domain(self):
        # Nothing on the records or properties; the links to device nodes, which every domain
        # follows, on the partition.
        for name, policy in POLICIES.items():
            for target, attribute in KIND.items():
                with self.subTest(policy=name, target=target):
                    self.assertEqual(platform_rules_over(attribute, source="domain"),
                                     rules(policy, "-s", BYSTANDER, "-t", target))

    def test_only_init_reaches_the_identity_through_a_platform_rule(self):
        # The platform's rules over every file_type and property_type that reach the records and
        # properties are init's alone, whatever the base adds over dev_type.
        for name, policy in POLICIES.items():
            for target in IDENTITY:
                with self.subTest(policy=name, target=target):
                    through = {source: {key: perms for key, perms in found.items()
                                        if key[0] != target}
                               for source, found in rules(policy, "-t", target).items()}
                    through = {source: found for source, found in through.items() if found}
                    self.assertEqual(["init"], list(through))
                    self.assertEqual(platform_rules_over(KIND[target]), through)

    def test_the_partition_node_is_reached_by_these_rules_alone(self):
        for name, policy in POLICIES.items():
            with self.subTest(policy=name):
                self.assertEqual(PARTITION_RULES,
                                 rules(policy, "-t", BLOCK_TYPE, "-c", "blk_file"))

    def test_only_what_the_platform_trusts_with_every_type_may_write(self):
        # The platform gives init write rights on every file type and property type, and so on
        # these; each write that the device's policy holds on them must be such a rule, as the
        # platform holds it without the kit, and the kit must add none of its own.
        writing = ",".join(WRITING)
        for name, policy in POLICIES.items():
            for target in IDENTITY:
                with self.subTest(policy=name, target=target):
                    writes = rules(policy, "-t", target, "-p", writing)
                    everywhere = platform_rules_over(KIND[target], "-p", writing)
                    self.assertIn("init", writes)
                    self.assertEqual(everywhere, writes)

    def test_only_init_mounts_onto_the_store(self):
        for name, policy in POLICIES.items():
            with self.subTest(policy=name):
                self.assertEqual({"init": {(RECORD_TYPE, "dir"): {"mounton"}}},
                                 rules(policy, "-t", RECORD_TYPE, "-p", "mounton"))
                self.assertEqual({}, rules(policy, "-t", PROPERTY_TYPE, "-p", "mounton"))


# Grants to apps that the kit's neverallow rules must refuse, each in a policy of its own.
APP_GRANTS = {
    "the macro for untrusted apps": "rodevirevi_client(untrusted_app)",
    "an isolated process reading a record": "allow isolated_app rodevirevi_nvram_file:file read;",
    "an instant app opening the boot information":
        "allow ephemeral_app rodevirevi_binfo_prop:file open;",
    "an app of the image finding a record": "allow platform_app rodevirevi_nvram_file:dir search;",
    "an untrusted app reading the partition":
        "allow untrusted_app rodevirevi_block_device:blk_file read;",
    "the shell reading a record": "allow shell rodevirevi_nvram_file:file read;",
    "the shell finding a record": "allow shell rodevirevi_nvram_file:dir search;",
    "the shell reading the boot information": "get_prop(shell, rodevirevi_binfo_prop)",
    "the shell opening the partition": "allow shell rodevirevi_block_device:blk_file open;",
    "every app reading a record": "allow appdomain rodevirevi_nvram_file:file read;",
}


# A neverallow rule of every permission on the partition's node, which the platform's build
# refuses, and what each compiler says of it: the shell, an app's domain, may take the status of
# every block device.
WHOLE_NODE_RULE = ("neverallow { appdomain untrusted_app_all isolated_app ephemeral_app }\n"
                   "    rodevirevi_block_device:blk_file *;")
WHOLE_NODE_CLASH = {
    "checkpolicy": "violated by allow shell rodevirevi_block_device:blk_file { getattr };",
    "secilc": "(allow shell dev_type (blk_file (getattr)))",
}


def build_with(name, text, paths):
    """Compiles the device's policy with one file more, of the text, by each of the paths."""
    folder = os.path.join(CONFIG.work, name)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name + ".te"), "w", encoding="utf-8") as f:
        f.write(text + "\n")
    for path in paths:
        build_policy(os.path.join(folder, path), device_folders() + [folder], [path])


class AppGrantTest(unittest.TestCase):
    def test_a_grant_to_an_app_fails_to_build(self):
        for number, (case, grant) in enumerate(APP_GRANTS.items()):
            for path in POLICIES:
                with self.subTest(case=case, policy=path):
                    with self.assertRaises(subprocess.CalledProcessError) as failed:
                        build_with(f"app_grant_{number}", grant, [path])
                    self.assertIn("neverallow", failed.exception.stderr)
                    self.assertIn("apps.te", failed.exception.stderr)


class PlatformTest(unittest.TestCase):
    def test_the_base_holds_the_shell_as_an_app_with_the_status_of_every_block_device(self):
        self.assertIn("shell", attribute_types(PLATFORM_POLICY, "appdomain"))
        shell = platform_rules_over("dev_type", "-c", "blk_file", source="shell")
        self.assertEqual({"shell": {("dev_type", "blk_file"): {"getattr"}}}, shell)

    def test_the_kit_builds_with_every_neverallow_checked(self):
        # Both compilers check every neverallow rule unless told not to, as the platform's build
        # does; the rule of the shell's that the platform's build met reaches the partition.
        try:
            built = build_policy(os.path.join(CONFIG.work, "kit"), device_folders())
        except subprocess.CalledProcessError as error:
            self.fail(f"{' '.join(error.cmd)}:\n{error.stderr}")
        for name, policy in built.items():
            with self.subTest(policy=name):
                shell = rules(policy, "-s", "shell", "-t", BLOCK_TYPE, "-c", "blk_file")
                self.assertEqual(PARTITION_RULES["shell"], shell.get("shell"))

    def test_a_neverallow_of_the_whole_node_clashes_with_the_platform(self):
        # Shows that the build above can fail as the platform's does on such a rule.
        for path, clash in WHOLE_NODE_CLASH.items():
            with self.subTest(policy=path):
                with self.assertRaises(subprocess.CalledProcessError) as failed:
                    build_with("whole_node", WHOLE_NODE_RULE, [path])
                self.assertIn(clash, failed.exception.stderr)
                self.assertIn("whole_node.te", failed.exception.stderr)


class ContextsTest(unittest.TestCase):
    def contexts_files(self):
        return {"file_contexts": ("file_type", os.path.join(CONFIG.kit, "file_contexts")),
                "property_contexts": ("property_type",
                                      os.path.join(CONFIG.kit, "property_contexts")),
                "partition template": ("dev_type", partition_contexts())}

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

    def labels(self, paths, contexts=None):
        contexts = contexts or os.path.join(CONFIG.kit, "file_contexts")
        output = tool("matchpathcon", "-f", contexts, *paths, check=False).stdout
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

    def test_the_partition_template_labels_its_device_only(self):
        contexts = partition_contexts()
        device = f"/dev/block/{SAMPLE_BY_NAME}/nvram"
        others = [f"/dev/block/{SAMPLE_BY_NAME}/nvram2", f"/dev/block/{SAMPLE_BY_NAME}/system"]
        labels = self.labels([device, *others], contexts)
        self.assertEqual(f"u:object_r:{BLOCK_TYPE}:s0", labels.get(device))
        for path in others:
            with self.subTest(path=path):
                self.assertNotEqual(f"u:object_r:{BLOCK_TYPE}:s0", labels.get(path))

    def test_init_writes_nothing_in_the_store(self):
        # The store may be mounted read-only: the fragment makes only the mount point, on init,
        # before mount_all, and names nothing below it.
        section, commands = None, []
        with open(CONFIG.init_rc, encoding="utf-8") as f:
            for line in f:
                fields = line.split("#", 1)[0].split()
                if fields and fields[0] == "on":
                    section = " ".join(fields[1:])
                elif fields and "/nvram" in line:
                    commands.append((section, fields))
        self.assertEqual([("init", ["mkdir", "/nvram", "0755", "root", "root"])], commands)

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
    global CONFIG, POLICIES, PLATFORM_POLICY
    parser = argparse.ArgumentParser(description=__doc__)
    for option in ["--kit", "--platform", "--clients", "--init-rc", "--records", "--props",
                   "--work"]:
        parser.add_argument(option, required=True)
    CONFIG = parser.parse_args()
    PATHS.update((name, find_tool(name)) for name in TOOLS)
    missing = [f"{name} (Debian package {package})" for name, package in TOOLS.items()
               if PATHS[name] is None]
    if missing:
        print("not found: " + ", ".join(missing))
        return 1
    os.makedirs(CONFIG.work, exist_ok=True)
    try:
        POLICIES = build_policy(CONFIG.work, device_folders())
        PLATFORM_POLICY = build_policy(os.path.join(CONFIG.work, "platform"), [CONFIG.platform],
                                       ["checkpolicy"])["checkpolicy"]
    except subprocess.CalledProcessError as error:
        print(f"FAIL: {' '.join(error.cmd)} (exit {error.returncode}):\n{error.stderr or ''}")
        return 1
    print(f"compiled: {', '.join(POLICIES.values())}")
    suite = unittest.TestSuite(unittest.TestLoader().loadTestsFromTestCase(case)
                               for case in [GrantTest, AppGrantTest, PlatformTest,
                                            ContextsTest])
    result = unittest.TextTestRunner(verbosity=2).run(suite)
    return 0 if result.wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(main())
