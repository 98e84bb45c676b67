#!/usr/bin/env python3
"""Holds every exported function of the library to the device's stack budget.

Reads the compiler's frame sizes (.su, from -fstack-usage) beside each of the library's objects
and, where the compiler wrote them (.ci, GCC's -fcallgraph-info=su), the calls each function makes.
An exported function's cost is its own frame plus the deepest chain of the library's own functions
below it; what the platform's libraries and libc use on top of that is theirs to budget. Without
call graphs each function is held to the budget alone.

usage: stack_usage_test.py --budget BYTES --exports VERSION_SCRIPT OBJECT...
"""

import argparse
import os
import re
import sys

# GCC writes file:line:column:declaration, Clang file:line:symbol.
SU_LINE = re.compile(r"^(?P<file>.*?):(?P<line>\d+):(?:(?P<col>\d+):)?(?P<name>.*)$")
# A title that starts with '*' is an assembler name taken verbatim (fopen redirected to fopen64).
CI_NODE = re.compile(r'^node: \{ title: "\*?(?P<title>[^"]*)" label: "(?P<label>[^"]*)"')
CI_EDGE = re.compile(
    r'^edge: \{ sourcename: "\*?(?P<source>[^"]*)" targetname: "\*?(?P<target>[^"]*)"')
CI_USAGE = re.compile(r"^(?P<bytes>\d+) bytes \((?P<qualifiers>[^)]*)\)$")


class Function:
    def __init__(self, name, location, frame, qualifiers):
        self.name = name
        self.location = location
        self.frame = frame
        self.qualifiers = qualifiers
        self.callees = []  # Functions of the library
        self.external = set()  # names of everything else it calls

    @property
    def dynamic(self):
        return "dynamic" in self.qualifiers


def exported_names(version_script):
    """The names listed under global: in a linker version script."""
    text = re.sub(r"/\*.*?\*/|#[^\n]*", "", open(version_script).read(), flags=re.S)
    match = re.search(r"global\s*:(.*?)(?:local\s*:|\})", text, flags=re.S)
    if not match:
        return []
    return [n.strip() for n in match.group(1).split(";") if n.strip()]


def plain_name(printable):
    """'int rodevirevi::read_record(const char*, ...)' -> 'rodevirevi::read_record'."""
    before_parameters = printable.split("(", 1)[0].strip()
    return before_parameters.split()[-1].lstrip("*&") if before_parameters else printable


def aux_file(obj, suffix):
    stem = obj[: -len(".o")] if obj.endswith(".o") else os.path.splitext(obj)[0]
    return stem + suffix


def read_su(path):
    """{(file, line, col): Function} for every function the object defines."""
    functions = {}
    for line in open(path):
        fields = line.rstrip("\n").split("\t")
        match = SU_LINE.match(fields[0]) if len(fields) == 3 else None
        if not match:
            raise ValueError(f"{path}: unreadable line {line!r}")
        location = (match["file"], match["line"], match["col"])
        functions[location] = Function(
            plain_name(match["name"]), ":".join(filter(None, location)), int(fields[1]), fields[2]
        )
    return functions


def read_ci(path, su_functions):
    """({title: Function} defined here, [(source title, target title)]) from one call graph."""
    defined, edges = {}, []
    for line in open(path):
        node, edge = CI_NODE.match(line), CI_EDGE.match(line)
        if node:
            parts = node["label"].split("\\n")
            usage = CI_USAGE.match(parts[-1]) if len(parts) == 3 else None
            if not usage:
                continue  # declared here, defined elsewhere
            location = tuple(parts[1].rsplit(":", 2))
            if location not in su_functions:
                raise ValueError(f"{path}: {node['title']} at {parts[1]} has no frame in .su")
            defined[node["title"]] = su_functions[location]
        elif edge:
            edges.append((edge["source"], edge["target"]))
    return defined, edges


def load(objects):
    """All functions of the library, keyed by symbol where call graphs name them."""
    by_symbol, unnamed, graphs = {}, [], []
    for obj in objects:
        su_path, ci_path = aux_file(obj, ".su"), aux_file(obj, ".ci")
        if not os.path.exists(su_path):
            raise ValueError(f"no {su_path}: was {obj} compiled with -fstack-usage?")
        su_functions = read_su(su_path)
        if not os.path.exists(ci_path):
            unnamed.extend(su_functions.values())
            continue
        defined, edges = read_ci(ci_path, su_functions)
        graphs.append((defined, edges))
        for title, function in defined.items():
            by_symbol.setdefault(title, function)
    # A call resolves first within its own object, where file-local helpers live.
    for defined, edges in graphs:
        for source, target in edges:
            callee = defined.get(target) or by_symbol.get(target)
            caller = defined[source]
            if callee is None:
                caller.external.add(target)
            elif callee not in caller.callees:
                caller.callees.append(callee)
    return by_symbol, unnamed, bool(graphs)


def deepest(function, path=()):
    """(bytes, [functions]) of the costliest chain from `function` down."""
    if function in path:
        cycle = " > ".join(f.name for f in path + (function,))
        raise ValueError(f"recursion has no stack bound: {cycle}")
    best_bytes, best_chain = 0, []
    for callee in function.callees:
        used, chain = deepest(callee, path + (function,))
        if used > best_bytes:
            best_bytes, best_chain = used, chain
    return function.frame + best_bytes, [function] + best_chain


def reached(chain_root):
    seen, stack = [], [chain_root]
    while stack:
        function = stack.pop()
        if function not in seen:
            seen.append(function)
            stack.extend(function.callees)
    return seen


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--budget", type=int, required=True)
    parser.add_argument("--exports", required=True)
    parser.add_argument("objects", nargs="+")
    args = parser.parse_args()
    # ctest hands a generator's object list over as one argument.
    objects = [o for arg in args.objects for o in arg.split(";") if o]

    exports = exported_names(args.exports)
    if not exports:
        print(f"FAIL: no exported functions in {args.exports}")
        return 1
    try:
        by_symbol, unnamed, have_calls = load(objects)
    except ValueError as error:
        print(f"FAIL: {error}")
        return 1
    by_name = {f.name: f for f in list(by_symbol.values()) + unnamed}

    failures, helpers = [], []
    print(f"{'function':<26}{'own':>6}{'chain':>7}  deepest chain (+ calls outside the library)")
    for name in sorted(exports):
        function = by_symbol.get(name) or by_name.get(name)
        if function is None:
            failures.append(f"{name}: no stack figure in the library's objects")
            continue
        try:
            used, chain = deepest(function)
        except ValueError as error:
            failures.append(f"{name}: {error}")
            continue
        outside = sorted(set().union(*(f.external for f in chain)))
        path = " > ".join(f.name for f in chain)
        print(f"{name:<26}{function.frame:>6}{used:>7}  {path}"
              + (f" (+ {', '.join(outside)})" if outside else ""))
        if used > args.budget:
            failures.append(f"{name}: {used} bytes along {path}, over the budget of "
                            f"{args.budget}")
        for f in reached(function):
            if f.dynamic:
                failures.append(f"{name}: {f.name} ({f.location}) allocates stack at run time "
                                f"({f.qualifiers})")
            if f.name not in exports and f not in helpers:
                helpers.append(f)
    for f in sorted(helpers, key=lambda h: h.name):
        print(f"  helper {f.name} ({f.location}): {f.frame} bytes, {f.qualifiers}")
    if not have_calls:
        print("note: the compiler wrote no call graphs, so each function was held to the budget "
              "alone")
    for failure in failures:
        print(f"FAIL: {failure}")
    if not failures:
        print(f"every exported function stays within {args.budget} bytes of stack")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
