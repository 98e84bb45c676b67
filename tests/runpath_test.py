#!/usr/bin/env python3
"""Checks the library search paths (RUNPATH and RPATH) of every ELF file under the given folders.

An element must be an absolute folder or start with $ORIGIN: the loader reads an empty or relative
element against the working directory, so that a program would load libraries from wherever it
happens to be started. An element that leads, literally or through $ORIGIN, to a folder given with
--forbid fails too: a program must not reach the stand-ins, which only the library's own RUNPATH
may lead to.

usage: runpath_test.py --readelf READELF [--install CMAKE BUILD_DIR] [--forbid DIR]... PATH...

With --install, BUILD_DIR is first installed into a temporary prefix, which is checked as well.
"""

import argparse
import os
import re
import subprocess
import sys
import tempfile

SEARCH_PATH = re.compile(r"\((RUNPATH|RPATH)\)\s+Library r(?:un)?path: \[(.*)\]")
ORIGIN = re.compile(r"^\$(ORIGIN|\{ORIGIN\})(/|$)")


def elf_files(paths):
    for top in paths:
        for folder, _, names in os.walk(top):
            for name in sorted(names):
                path = os.path.join(folder, name)
                if os.path.islink(path) or not os.path.isfile(path):
                    continue
                with open(path, "rb") as f:
                    if f.read(4) == b"\x7fELF":
                        yield path


def search_paths(readelf, path):
    """[(kind, [element, ...])] of the file's dynamic section."""
    dynamic = subprocess.run([readelf, "-d", "-W", path], capture_output=True, text=True)
    if dynamic.returncode != 0:
        raise RuntimeError(f"{readelf} -d {path}: {dynamic.stderr.strip()}")
    return [(m[1], m[2].split(":")) for m in SEARCH_PATH.finditer(dynamic.stdout)]


def faults(path, element, forbidden):
    if element == "":
        return ["an empty element (the working directory)"]
    origin = ORIGIN.match(element)
    if not origin and not element.startswith("/"):
        return [f"the relative element {element!r}"]
    folder = os.path.dirname(path) + element[origin.end(1) :] if origin else element
    if os.path.realpath(folder) in forbidden:
        return [f"{element!r}, which leads to {folder}"]
    return []


def check(readelf, paths, forbidden):
    """(files checked, problems), printing each file with a search path."""
    checked, problems = 0, []
    for path in elf_files(paths):
        checked += 1
        for kind, elements in search_paths(readelf, path):
            print(f"{path}: {kind} {':'.join(elements)}")
            for element in elements:
                problems += [f"{path}: {kind} has {f}" for f in faults(path, element, forbidden)]
    return checked, problems


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--readelf", required=True)
    parser.add_argument("--install", nargs=2, metavar=("CMAKE", "BUILD_DIR"))
    parser.add_argument("--forbid", action="append", default=[])
    parser.add_argument("paths", nargs="*")
    args = parser.parse_args()
    forbidden = {os.path.realpath(f) for f in args.forbid}
    with tempfile.TemporaryDirectory(prefix="rodevirevi-runpath.") as prefix:
        paths = list(args.paths)
        if args.install:
            cmake, build = args.install
            subprocess.run([cmake, "--install", build, "--prefix", prefix], check=True,
                           stdout=subprocess.DEVNULL)
            paths.append(prefix)
        checked, problems = check(args.readelf, paths, forbidden)
    for problem in problems:
        print("FAIL: " + problem)
    if checked == 0:
        print("FAIL: no ELF file found in " + ", ".join(paths))
        return 1
    print(f"{checked} ELF files, {len(problems)} faults")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
