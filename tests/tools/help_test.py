#!/usr/bin/env python3
"""Holds each tool's --help to the form every help of the project keeps: the usage first, then a
sentence that says what the tool does, every line within 100 columns, and the same name for each
option's value wherever the help names it. A Python tool's help is its docstring's: the same
usage, and every paragraph of it.

usage: help_test.py TOOL_OR_FOLDER...
"""

import ast
import os
import re
import subprocess
import sys
from pathlib import Path

COLUMNS = 100
# An option and the name of its value, as a usage line or a list of options writes them.
OPTION_VALUE = re.compile(r"(?<![\w-])(--[a-z][\w-]*)[ =]([A-Z][A-Z0-9_.]*)\b")


def docstring(tool):
    """The module docstring of a Python tool, or None."""
    text = tool.read_text(encoding="utf-8")
    if not text.startswith("#!") or "python" not in text.splitlines()[0]:
        return None
    try:
        return ast.get_docstring(ast.parse(text), clean=False)
    except SyntaxError:
        return None


def usage_lines(lines):
    """The usage: its first line and the indented lines that continue it."""
    count = 1
    while count < len(lines) and lines[count].startswith(" ") and lines[count].strip():
        count += 1
    return lines[:count]


def check(tool):
    failures = []
    # A help that wraps to the terminal wraps here as in a terminal of the default width.
    env = {key: value for key, value in os.environ.items() if key != "COLUMNS"}
    run = subprocess.run([str(tool), "--help"], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                         stdin=subprocess.DEVNULL, env=env, text=True, timeout=60)
    if run.returncode != 0 or run.stderr:
        failures.append(f"exits {run.returncode} with {run.stderr.strip()!r} on stderr")
    lines = run.stdout.splitlines()
    if not lines or not lines[0].startswith(f"usage: tools/{tool.name}"):
        return failures + [f"starts with {lines[:1]}, not usage: tools/{tool.name}"]
    for number, line in enumerate(lines, 1):
        if len(line) > COLUMNS:
            failures.append(f"line {number} has {len(line)} columns: {line}")
    usage = usage_lines(lines)
    text = [line for line in lines[len(usage):] if line.strip()]
    if not text or not re.match(r"^[A-Z][a-z]+s\b", text[0]):
        failures.append(f"says first {text[:1]}, not what the tool does")
    named = dict(OPTION_VALUE.findall(" ".join(usage)))
    for option, value in OPTION_VALUE.findall(run.stdout):
        if named.get(option, value) != value:
            failures.append(f"calls the value of {option} {value}, the usage {named[option]}")
    doc = docstring(tool)
    if doc is not None:
        # Compared word by word: a help may wrap its lines anew.
        doc_usage, _, doc_text = doc.strip().partition("\n\n")
        if words(" ".join(usage)) != words(doc_usage):
            failures.append(f"gives the usage {words(' '.join(usage))}, its docstring "
                            f"{words(doc_usage)}")
        for paragraph in doc_text.split("\n\n"):
            if paragraph.strip() and words(paragraph) not in words(run.stdout):
                failures.append(f"leaves out its docstring's {paragraph.split()[:6]}...")
    return failures


def words(text):
    return " ".join(text.split())


def tools_of(arguments):
    """Each TOOL given, and every executable file of each FOLDER given, so that a new tool is held
    to the form without being named here."""
    for argument in map(Path, arguments):
        if argument.is_dir():
            yield from sorted(p for p in argument.iterdir()
                              if p.is_file() and os.access(p, os.X_OK))
        else:
            yield argument


def main():
    failed = 0
    for tool in tools_of(sys.argv[1:]):
        failures = check(tool)
        for failure in failures:
            print(f"FAIL: {tool.name} --help {failure}")
        if not failures:
            print(f"{tool.name} --help holds")
        failed += bool(failures)
    return 1 if failed or len(sys.argv) < 2 else 0


if __name__ == "__main__":
    sys.exit(main())
