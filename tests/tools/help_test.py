#!/usr/bin/env python3
"""Runs every tool's --help, each executable file of TOOLS_DIR, and wants of each: exit status 0;
no line wider than 100 columns; the usage first, naming the tool; and after the usage's own lines,
what the tool does: a paragraph that starts with a capital and holds a sentence.

usage: help_test.py TOOLS_DIR
"""

import os
import re
import subprocess
import sys

WIDTH = 100
USAGE = re.compile(r"usage: (tools/)?(?P<name>\S+)( |$)")
SENTENCE = re.compile(r"[a-z0-9)'\"`]\.(\s|$)")


def description(lines):
    """The first paragraph after the usage line and its indented continuations."""
    rest = lines[1:]
    while rest and rest[0][:1].isspace():
        rest = rest[1:]
    while rest and not rest[0].strip():
        rest = rest[1:]
    paragraph = []
    for line in rest:
        if not line.strip() or line[:1].isspace():
            break
        paragraph.append(line)
    return paragraph


def faults(name, status, text):
    found = []
    if status != 0:
        found.append(f"exit status {status}")
    lines = text.splitlines()
    found += [f"line {n} has {len(line)} columns: {line}"
              for n, line in enumerate(lines, 1) if len(line) > WIDTH]
    usage = USAGE.match(lines[0]) if lines else None
    if not usage or usage["name"] != name:
        found.append(f"the first line is not its usage: {lines[:1]}")
    paragraph = description(lines)
    if not paragraph or not re.match(r"[A-Z][a-z]+ ", paragraph[0]) \
            or not SENTENCE.search(" ".join(paragraph)):
        found.append(f"after the usage comes no sentence of what it does: {paragraph[:1]}")
    return found


def main():
    if len(sys.argv) != 2:
        print(__doc__.strip().splitlines()[-1], file=sys.stderr)
        return 2
    tools_dir = sys.argv[1]
    tools = sorted(name for name in os.listdir(tools_dir)
                   if os.path.isfile(os.path.join(tools_dir, name))
                   and os.access(os.path.join(tools_dir, name), os.X_OK))
    # Help that wraps to the terminal wraps here as in a terminal of the default width.
    env = {key: value for key, value in os.environ.items() if key != "COLUMNS"}
    failures = 0
    for name in tools:
        run = subprocess.run([os.path.join(tools_dir, name), "--help"], capture_output=True,
                             text=True, stdin=subprocess.DEVNULL, env=env, timeout=60)
        for fault in faults(name, run.returncode, run.stdout):
            print(f"FAIL: {name} --help: {fault}")
            failures += 1
    if not tools:
        print(f"FAIL: no tool in {tools_dir}")
        return 1
    if failures:
        return 1
    print(f"the help of {len(tools)} tools: {', '.join(tools)}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
