#!/usr/bin/env python3
"""Holds the built ARM library to the processor, instruction set and calling convention of the ABI
it is built for, as its .ARM.attributes and symbols show them to the cross readelf.

Every attribute that readelf -A shows must be one the ABI's table names, with that value, and each
attribute the table names must be there, so a floating-point calling convention, a processor, an
FPU or an extension (NEON) other than the ABI's fails. Thumb-2 code is checked in the code itself:
each exported function's address has the Thumb bit set, and each function of the library's own
objects lies in code that the linker's mapping symbols mark as Thumb.

usage: arm_attributes_test.py --readelf READELF --abi ABI LIBRARY OBJECT...
"""

import argparse
import re
import subprocess
import sys

# What readelf -A shows for each ABI, tag by tag.
ABIS = {
    # The device's armeabi-v7a build for its Cortex-A7: ARMv7-A with its integer divide,
    # multiprocessing and virtualization extensions, Thumb-2, VFPv4 with NEON and its fused
    # multiply-add, and the softfp calling convention, which passes floating-point arguments in
    # core registers. Its missing Tag_ABI_VFP_args means the base convention.
    "armeabi-v7a": {
        "Tag_CPU_name": '"cortex-a7"',
        "Tag_CPU_arch": "v7",
        "Tag_CPU_arch_profile": "Application",
        "Tag_ARM_ISA_use": "Yes",
        "Tag_THUMB_ISA_use": "Thumb-2",
        "Tag_FP_arch": "VFPv4",
        "Tag_Advanced_SIMD_arch": "NEONv1 with Fused-MAC",
        "Tag_ABI_PCS_GOT_use": "GOT-indirect",
        "Tag_ABI_PCS_wchar_t": "4",
        "Tag_ABI_FP_denormal": "Needed",
        "Tag_ABI_FP_exceptions": "Needed",
        "Tag_ABI_FP_number_model": "IEEE 754",
        "Tag_ABI_align_needed": "8-byte",
        "Tag_ABI_align_preserved": "8-byte, except leaf SP",
        "Tag_ABI_enum_size": "int",
        "Tag_CPU_unaligned_access": "v6",
        "Tag_FP_HP_extension": "Allowed",
        "Tag_ABI_FP_16bit_format": "IEEE 754",
        "Tag_MPextension_use": "Allowed",
        "Tag_DIV_use": "Allowed in v7-A with integer division extension",
        "Tag_Virtualization_use": "TrustZone and Virtualization Extensions",
    },
    # Debian's armhf: any ARMv7-A, Thumb-2, VFPv3 with 16 double registers and no NEON, with
    # floating-point arguments in VFP registers.
    "armhf": {
        "Tag_CPU_name": '"7-A"',
        "Tag_CPU_arch": "v7",
        "Tag_CPU_arch_profile": "Application",
        "Tag_ARM_ISA_use": "Yes",
        "Tag_THUMB_ISA_use": "Thumb-2",
        "Tag_FP_arch": "VFPv3-D16",
        "Tag_ABI_PCS_wchar_t": "4",
        "Tag_ABI_FP_denormal": "Needed",
        "Tag_ABI_FP_exceptions": "Needed",
        "Tag_ABI_FP_number_model": "IEEE 754",
        "Tag_ABI_align_needed": "8-byte",
        "Tag_ABI_align_preserved": "8-byte, except leaf SP",
        "Tag_ABI_enum_size": "int",
        "Tag_ABI_VFP_args": "VFP registers",
        "Tag_CPU_unaligned_access": "v6",
    },
}

# What a wrong value of the attributes that tell ABIs apart means.
MEANING = {
    "Tag_ABI_VFP_args": "where floating-point arguments travel",
    "Tag_FP_arch": "the floating-point unit the code needs",
    "Tag_Advanced_SIMD_arch": "NEON, which not every processor of the ABI has",
    "Tag_CPU_name": "the processor the code is built for",
    "Tag_CPU_arch": "the oldest processor the code runs on",
    "Tag_DIV_use": "the integer divide instructions, which not every ARMv7-A has",
    "Tag_THUMB_ISA_use": "the Thumb instructions the code may use",
}

SYMBOL = re.compile(
    r"^\s*\d+:\s+(?P<value>[0-9a-f]+)\s+\S+\s+(?P<type>\S+)\s+(?P<bind>\S+)\s+\S+\s+"
    r"(?P<ndx>\S+)\s+(?P<name>\S+)")


def readelf(tool, *args):
    return subprocess.run([tool, "-W", *args], check=True, text=True,
                          stdout=subprocess.PIPE).stdout


def attributes(text):
    """[(tag, value)] of the aeabi vendor's file attributes."""
    found, vendor = [], None
    for line in text.splitlines():
        section = re.match(r"^Attribute Section: (\S+)", line)
        if section:
            vendor = section.group(1)
            continue
        tag = re.match(r"^\s+(Tag_\w+): (.*)$", line)
        if tag and vendor == "aeabi":
            found.append((tag.group(1), tag.group(2).strip()))
    return found


def symbols(text, table=".symtab"):
    """[(value, type, bind, ndx, name)] of one symbol table."""
    rows, inside = [], False
    for line in text.splitlines():
        if line.startswith("Symbol table "):
            inside = f"'{table}'" in line
            continue
        match = SYMBOL.match(line) if inside else None
        if match:
            rows.append((int(match["value"], 16), match["type"], match["bind"], match["ndx"],
                         match["name"].split("@")[0]))
    return rows


def check_attributes(found, expected):
    failures = []
    seen = dict(found)

    def fail(tag, text):
        failures.append(f"{tag} {text}" + (f" ({MEANING[tag]})" if tag in MEANING else ""))

    if len(seen) != len(found):
        failures.append("an attribute is given twice")
    for tag, value in expected.items():
        if tag not in seen:
            fail(tag, f"is missing, expected {value}")
        elif seen[tag] != value:
            fail(tag, f"is {seen[tag]}, expected {value}")
    for tag, value in found:
        if tag not in expected:
            fail(tag, f"is {value}, which the ABI does not have")
    return failures


def check_thumb(tool, library, objects):
    failures = []
    exported = [s for s in symbols(readelf(tool, "--dyn-syms", library), ".dynsym")
                if s[1] == "FUNC" and s[3] != "UND" and s[2] in ("GLOBAL", "WEAK")]
    if not exported:
        failures.append("the library exports no functions")
    for value, _, _, _, name in exported:
        if not value & 1:
            failures.append(f"exported {name} at {value:#x} is ARM code, not Thumb")
    table = symbols(readelf(tool, "-s", library))
    if not table:
        failures.append("the library has no symbol table to find its code's instruction set")
        return failures, len(exported), 0
    own = set()
    for obj in objects:
        own.update(s[4] for s in symbols(readelf(tool, "-s", obj))
                   if s[1] == "FUNC" and s[3] != "UND")
    mapping = [(v, ndx, name) for v, _, _, ndx, name in table if re.match(r"^\$[atd](\.|$)", name)]
    checked = 0
    for value, kind, _, ndx, name in table:
        if kind != "FUNC" or ndx == "UND" or name not in own:
            continue
        address = value & ~1
        marks = [m for m in mapping if m[1] == ndx and m[0] <= address]
        mark = max(marks)[2] if marks else None
        if not value & 1 or mark is None or not mark.startswith("$t"):
            failures.append(f"{name} at {address:#x} is not Thumb code (address {value:#x}, "
                            f"mapping symbol {mark})")
        checked += 1
    if checked == 0:
        failures.append("none of the objects' functions is in the library's symbol table")
    return failures, len(exported), checked


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--readelf", required=True)
    parser.add_argument("--abi", required=True, choices=sorted(ABIS))
    parser.add_argument("library")
    parser.add_argument("objects", nargs="+")
    args = parser.parse_args()
    # ctest hands a generator's object list over as one argument.
    objects = [o for arg in args.objects for o in arg.split(";") if o]

    text = readelf(args.readelf, "-A", args.library)
    print(text.rstrip())
    found = attributes(text)
    failures = check_attributes(found, ABIS[args.abi]) if found else [
        "the library has no aeabi attributes"]
    thumb_failures, exported, own = check_thumb(args.readelf, args.library, objects)
    failures += thumb_failures
    for failure in failures:
        print(f"FAIL: {failure}")
    if not failures:
        print(f"{args.abi} holds: {len(found)} attributes as expected; {exported} exported and "
              f"{own} own functions are Thumb code")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
