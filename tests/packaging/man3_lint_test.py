#!/usr/bin/env python3
"""Checks that mandoc's lint finds nothing in any of the library's section-3 pages, aliases
included, read from a manual tree laid out as the install lays it out: so that every cross
reference, to the tool's page as well, must lead to a page that is there."""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--mandoc", default="mandoc")
    parser.add_argument("--man1", required=True, help="the tool's page, which the pages cite")
    parser.add_argument("man3", help="the folder of the section-3 pages")
    args = parser.parse_args()
    # Debian puts makewhatis, from the mandoc package, where an ordinary user's PATH may not look.
    makewhatis = shutil.which("makewhatis", path=os.environ.get("PATH", "") + ":/usr/sbin:/sbin")
    if not makewhatis:
        print("FAIL: makewhatis not found (Debian package mandoc)")
        return 1

    failures = []
    with tempfile.TemporaryDirectory() as tree:
        os.mkdir(os.path.join(tree, "man1"))
        shutil.copy(args.man1, os.path.join(tree, "man1"))
        shutil.copytree(args.man3, os.path.join(tree, "man3"), symlinks=True)
        # Without an index mandoc still finds the pages, but says that the index is out of date.
        subprocess.run([makewhatis, tree], check=True)
        pages = sorted(name for name in os.listdir(os.path.join(tree, "man3"))
                       if name.endswith(".3"))
        if not pages:
            failures.append(f"no pages in {args.man3}")
        for name in pages:
            # Only at the style level does mandoc look up cross references along -M.
            lint = subprocess.run(
                [args.mandoc, "-T", "lint", "-W", "style", "-M", tree, f"man3/{name}"],
                cwd=tree, capture_output=True, text=True)
            if lint.returncode != 0 or lint.stdout or lint.stderr:
                failures.append(f"mandoc -T lint {name} (exit {lint.returncode}):\n"
                                f"{lint.stdout}{lint.stderr}")

    for failure in failures:
        print(f"FAIL: {failure}")
    if not failures:
        print(f"{len(pages)} section-3 pages and aliases: lint-clean")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
