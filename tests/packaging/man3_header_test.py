#!/usr/bin/env python3
"""Holds the library's section-3 pages to the public header: every function the header declares
is named and given its prototype in the SYNOPSIS of exactly one page, no page declares one the
header lacks, the file of each function's name leads to its page, and every page's example
compiles against the header."""
import argparse
import os
import re
import subprocess
import sys
import tempfile

OVERVIEW = "rodevirevi.3"


def normalized(prototype):
    """One spelling per prototype: single blanks, and a pointer's star against its name."""
    prototype = re.sub(r"\s*\*\s*", " *", prototype)
    prototype = re.sub(r"\s*([(),])\s*", r"\1", prototype)
    return " ".join(prototype.replace(",", ", ").split())


def header_prototypes(text):
    text = re.sub(r"/\*.*?\*/", " ", text, flags=re.S)
    text = re.sub(r"//[^\n]*", " ", text)
    prototypes = {}
    for match in re.finditer(r"^RODEVIREVI_API\s+([^;(]*?)\s*(\w+)\s*\(([^)]*)\)\s*;", text,
                             re.M | re.S):
        result, name, params = match.groups()
        prototypes[name] = normalized(f"{result} {name}({params})")
    return prototypes


def unescaped(text):
    return text.replace("\\&", "").replace("\\-", "-").replace("\\e", "\\")


def macro_args(line):
    """The arguments of an mdoc macro line, with its quoting undone."""
    args = []
    for quoted, bare in re.findall(r'"((?:[^"]|"")*)"|(\S+)', line):
        args.append(unescaped(quoted.replace('""', '"') if quoted else bare))
    return args


def sections(lines):
    found, current = {}, None
    for line in lines:
        if line.startswith(".Sh "):
            current = " ".join(macro_args(line[4:]))
            found[current] = []
        elif current:
            found[current].append(line)
    return found


def page_facts(lines):
    """The names in NAME, the prototypes and includes of SYNOPSIS, the literal EXAMPLES."""
    parts = sections(lines)
    names = [arg for line in parts.get("NAME", []) if line.startswith(".Nm ")
             for arg in macro_args(line[4:]) if arg != ","]
    prototypes, includes = {}, []
    result, open_function, params = "", None, []
    for line in parts.get("SYNOPSIS", []):
        macro, _, rest = line.partition(" ")
        args = macro_args(rest)
        if macro == ".In":
            includes.extend(args)
        elif macro == ".Ft":
            result = " ".join(args)
        elif macro == ".Fn":
            prototypes[args[0]] = normalized(f"{result} {args[0]}({', '.join(args[1:])})")
        elif macro == ".Fo":
            open_function, params = args[0], []
        elif macro == ".Fa" and open_function:
            params.extend(args)
        elif macro == ".Fc" and open_function:
            prototypes[open_function] = normalized(
                f"{result} {open_function}({', '.join(params)})")
            open_function = None
    examples, literal = [], None
    for line in parts.get("EXAMPLES", []):
        if line.startswith(".Bd ") and "-literal" in line:
            literal = []
        elif line.startswith(".Ed") and literal is not None:
            examples.append("\n".join(unescaped(text) for text in literal))
            literal = None
        elif literal is not None:
            literal.append(line)
    return names, prototypes, includes, examples


def example_failure(compiler, header, example):
    """Compiles an example as the body of main(), as a C99 caller would write it."""
    body = "\n".join(f"    {line}" if line else "" for line in example.split("\n"))
    source = ("#include <errno.h>\n#include <stdint.h>\n#include <stdio.h>\n"
              "#include <string.h>\n#include <rodevirevi.h>\n\n"
              f"int main(void) {{\n{body}\n    return 0;\n}}\n")
    with tempfile.NamedTemporaryFile("w", suffix=".c") as program:
        program.write(source)
        program.flush()
        build = subprocess.run(
            [compiler, "-std=c99", "-Wall", "-Wextra", "-Wpedantic", "-Werror", "-fsyntax-only",
             "-I", os.path.dirname(os.path.abspath(header)), program.name],
            capture_output=True, text=True)
    return build.stderr if build.returncode != 0 else None


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--header", required=True)
    parser.add_argument("--cc", default="cc", help="the C compiler for the examples")
    parser.add_argument("man3", help="the folder of the section-3 pages")
    args = parser.parse_args()
    with open(args.header, encoding="utf-8") as f:
        declared = header_prototypes(f.read())
    failures = []
    if not declared:
        failures.append(f"no prototypes found in {args.header}")
    header_name = os.path.basename(args.header)

    documented = {}  # function -> page
    pages = sorted(name for name in os.listdir(args.man3)
                   if name.endswith(".3") and not os.path.islink(os.path.join(args.man3, name)))
    examples = 0
    for page in pages:
        with open(os.path.join(args.man3, page), encoding="utf-8") as f:
            names, prototypes, includes, page_examples = page_facts(f.read().split("\n"))
        if header_name not in includes:
            failures.append(f"{page}: the SYNOPSIS does not include {header_name}")
        if page == OVERVIEW:
            if prototypes:
                failures.append(f"{page}: the overview declares {sorted(prototypes)}")
        elif sorted(names) != sorted(prototypes):
            failures.append(f"{page}: NAME lists {names}, the SYNOPSIS declares "
                            f"{sorted(prototypes)}")
        for name, prototype in prototypes.items():
            if name in documented:
                failures.append(f"{name} is declared by both {documented[name]} and {page}")
                continue
            documented[name] = page
            if name not in declared:
                failures.append(f"{page}: declares {name}, which {header_name} does not")
            elif prototype != declared[name]:
                failures.append(f"{page}: {name} is `{prototype}` in the page, "
                                f"`{declared[name]}` in {header_name}")
        if not page_examples:
            failures.append(f"{page}: no literal example in EXAMPLES")
        for example in page_examples:
            examples += 1
            error = example_failure(args.cc, args.header, example)
            if error:
                failures.append(f"{page}: the example does not compile:\n{error}")

    for name in declared:
        if name not in documented:
            failures.append(f"{name}: declared in {header_name}, in no page's SYNOPSIS")
            continue
        alias = os.path.join(args.man3, f"{name}.3")
        if os.path.realpath(alias) != os.path.realpath(os.path.join(args.man3, documented[name])):
            failures.append(f"{name}.3 does not lead to {documented[name]}, the page of {name}")

    for failure in failures:
        print(f"FAIL: {failure}")
    if not failures:
        print(f"{len(pages)} pages: the {len(declared)} prototypes of {header_name}, each in one "
              f"page and reached by its name; {examples} examples compile")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
