#!/usr/bin/env python3
"""Holds warnings as errors to the project's own builds. Configures the source tree twice, with the
generator and compilers of the tree under test: plainly, as a packager types it, where no compile
command may carry -Werror; and with RODEVIREVI_WERROR=ON, as every preset has it, where every
compile command of a source of the project must. The benchmarks and the fuzz targets, which need
options and packages of their own, are left out.

usage: werror_test.py --cmake CMAKE --generator NAME --cc CC --cxx CXX SOURCE_DIR
"""

import argparse
import json
import os
import subprocess
import sys
import tempfile


def compile_commands(args, build, options):
    """[(source file, [argument, ...])] of a tree configured with `options`."""
    subprocess.run([args.cmake, "-S", args.source_dir, "-B", build, "-G", args.generator,
                    f"-DCMAKE_C_COMPILER={args.cc}", f"-DCMAKE_CXX_COMPILER={args.cxx}",
                    "-DCMAKE_EXPORT_COMPILE_COMMANDS=ON", *options],
                   check=True, stdout=subprocess.DEVNULL)
    with open(os.path.join(build, "compile_commands.json"), encoding="utf-8") as f:
        return [(entry["file"], entry["command"].split()) for entry in json.load(f)]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cmake", required=True)
    parser.add_argument("--generator", required=True)
    parser.add_argument("--cc", required=True)
    parser.add_argument("--cxx", required=True)
    parser.add_argument("source_dir")
    args = parser.parse_args()
    source_dir = os.path.realpath(args.source_dir) + os.sep
    failures = []
    with tempfile.TemporaryDirectory(prefix="rodevirevi-werror.") as work:
        plain = compile_commands(args, os.path.join(work, "plain"), [])
        failures += [f"a plain build compiles {source} with -Werror"
                     for source, command in plain if "-Werror" in command]
        strict = compile_commands(args, os.path.join(work, "werror"), ["-DRODEVIREVI_WERROR=ON"])
        own = [(source, command) for source, command in strict
               if os.path.realpath(source).startswith(source_dir)]
        failures += [f"RODEVIREVI_WERROR=ON compiles {source} without -Werror"
                     for source, command in own if "-Werror" not in command]
    for failure in failures:
        print("FAIL: " + failure)
    if not own:
        print("FAIL: no compile command of a source of the project")
        return 1
    if failures:
        return 1
    print(f"{len(plain)} compile commands of a plain build, none with -Werror; "
          f"{len(own)} of the project's sources with RODEVIREVI_WERROR=ON, each with it")
    return 0


if __name__ == "__main__":
    sys.exit(main())
