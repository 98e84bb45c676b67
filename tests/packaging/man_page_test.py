#!/usr/bin/env python3
"""Checks the tool's man page: mandoc's lint finds nothing in it, and it covers every command,
value name, listing mark, exit status and example output of the README's section on the tool."""
import argparse
import re
import subprocess
import sys


def readme_tool_section(readme):
    match = re.search(r"^## The rodevirevi tool\n(.*?)(?=^## |\Z)", readme, re.S | re.M)
    if not match:
        sys.exit("README.md has no section '## The rodevirevi tool'")
    return match.group(1)


def normalized(text):
    return " ".join(text.split())


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--mandoc", default="mandoc")
    parser.add_argument("--readme", required=True)
    parser.add_argument("page")
    args = parser.parse_args()
    failures = []

    lint = subprocess.run([args.mandoc, "-T", "lint", args.page], capture_output=True, text=True)
    if lint.returncode != 0 or lint.stdout or lint.stderr:
        failures.append(f"mandoc -T lint (exit {lint.returncode}):\n{lint.stdout}{lint.stderr}")

    rendered = subprocess.run([args.mandoc, "-T", "ascii", args.page], capture_output=True,
                              text=True, check=True).stdout
    rendered = re.sub(r".\x08", "", rendered)
    page = normalized(rendered)
    lines = {normalized(line) for line in rendered.splitlines()}

    with open(args.readme, encoding="utf-8") as f:
        section = readme_tool_section(f.read())

    commands = re.findall(r"^\| `(rodevirevi[^`]*)` \|", section, re.M)
    if not commands:
        failures.append("no commands found in the README's table")
    for command in commands:
        # The README writes the page's italic operands in capitals.
        if normalized(command.replace("[", "").replace("]", "").lower()) not in page.replace(
                "[", "").replace("]", ""):
            failures.append(f"command not in the page: {command}")

    names = re.search(r"The names are (.*?)\.", section, re.S)
    # Each name heads an entry of the page's own list of names, not merely some line of it.
    listed = re.search(r"^ +Names\n(.*?)^ {0,3}\S", rendered, re.S | re.M)
    entries = {line.split()[0] for line in (listed.group(1) if listed else "").splitlines()
               if line.startswith("     ") and not line.startswith("      ")}
    for name in re.findall(r"`([a-z0-9-]+)`", names.group(1) if names else ""):
        if name not in entries:
            failures.append(f"name not in the page's list: {name}")
    if not names:
        failures.append("no value names found in the README")

    statuses = re.search(r"Exit status: (.*?)\n\n", section, re.S)
    exit_section = re.search(r"EXIT STATUS(.*?)EXAMPLES", rendered, re.S)
    for status in re.findall(r"(\d) when|, (\d) ", statuses.group(1) if statuses else ""):
        status = "".join(status)
        if not exit_section or not re.search(rf"^\s+{status}\s", exit_section.group(1), re.M):
            failures.append(f"exit status {status} not in the page")

    # The marks that the listing puts after a value, which a reader of either must recognise.
    for mark in sorted(set(re.findall(r"`(\([a-z ]+\))`", section))):
        if mark not in page:
            failures.append(f"mark not in the page: {mark}")

    examples = re.findall(r"```console\n(.*?)```", section, re.S)
    for example in examples:
        for line in example.splitlines():
            if line.startswith(("$", " ", "...")) or line.endswith(":") or not line.strip():
                continue
            if normalized(line) not in lines:
                failures.append(f"example output not in the page: {line}")

    for failure in failures:
        print(f"FAIL: {failure}")
    if not failures:
        print(f"{args.page}: lint-clean; {len(commands)} commands, the names, the exit statuses "
              f"and {len(examples)} examples of the README")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
