#!/usr/bin/env python3
"""Holds every exported function of the library to the device's stack budget.

Reads the compiler's frame sizes (.su, from -fstack-usage) beside each of the library's objects
and the calls each function makes: from GCC's call graphs (.ci, -fcallgraph-info=su) where the
compiler wrote them, otherwise (Clang) from the object itself, whose relocations name every
function that a function's code calls or takes the address of. An exported function's cost is its
own frame plus the deepest chain of the library's own functions below it; what the platform's
libraries and libc use on top of that is theirs to budget.

usage: stack_usage_test.py --budget BYTES --exports VERSION_SCRIPT
                           [--readelf READELF --objdump OBJDUMP] OBJECT...
"""

import argparse
import os
import re
import subprocess
import sys

# GCC writes file:line:column:declaration, Clang file:line:symbol.
SU_LINE = re.compile(r"^(?P<file>.*?):(?P<line>\d+):(?:(?P<col>\d+):)?(?P<name>.*)$")
# A title that starts with '*' is an assembler name taken verbatim (fopen redirected to fopen64).
CI_NODE = re.compile(r'^node: \{ title: "\*?(?P<title>[^"]*)" label: "(?P<label>[^"]*)"')
CI_EDGE = re.compile(
    r'^edge: \{ sourcename: "\*?(?P<source>[^"]*)" targetname: "\*?(?P<target>[^"]*)"')
CI_USAGE = re.compile(r"^(?P<bytes>\d+) bytes \((?P<qualifiers>[^)]*)\)$")

# readelf -W: a section header, a symbol, a relocation section's title and one relocation.
SECTION = re.compile(r"^\s*\[\s*(?P<index>\d+)\]\s+(?P<rest>\S.*)$")
SYMBOL = re.compile(
    r"^\s*(?P<index>\d+):\s+(?P<value>[0-9a-f]+)\s+(?P<size>\d+|0x[0-9a-f]+)\s+(?P<type>\S+)"
    r"\s+(?P<bind>\S+)\s+(?P<vis>\S+)\s+(?P<ndx>\S+)(?:\s+(?P<name>.*))?$")
RELOCATIONS = re.compile(r"^Relocation section '(?P<name>[^']+)'")
RELOCATION = re.compile(r"^(?P<offset>[0-9a-f]+)\s+(?P<info>[0-9a-f]+)\s+(?P<type>R_\w+)")
# The ARM relocations of a branch; any other one from code is an address taken.
CALL_RELOCATIONS = {
    "R_ARM_CALL", "R_ARM_JUMP24", "R_ARM_PC24", "R_ARM_PLT32", "R_ARM_THM_CALL",
    "R_ARM_THM_JUMP24", "R_ARM_THM_JUMP19", "R_ARM_THM_JUMP11", "R_ARM_THM_JUMP8",
}
# objdump -d: a function's label, and an instruction.
LABEL = re.compile(r"^[0-9a-f]+ <(?P<name>[^>]+)>:$")
INSTRUCTION = re.compile(r"^\s*(?P<address>[0-9a-f]+):\t(?P<mnemonic>\S+)(?:\t(?P<operands>.*))?$")
# ARM and Thumb branches through a register or a loaded word, which no relocation names: bx and
# blx of a register other than lr, and pc written by mov, ldr or ldm from anywhere but the stack.
CONDITION = r"(?:eq|ne|cs|hs|cc|lo|mi|pl|vs|vc|hi|ls|ge|lt|gt|le|al)?(?:\.[nw])?"
REGISTER = r"(?:r\d+|sb|sl|fp|ip|sp|pc)"
INDIRECT = [
    re.compile(rf"^blx{CONDITION}\t{REGISTER}$"),
    re.compile(rf"^bx{CONDITION}\t{REGISTER}$"),
    re.compile(rf"^mov{CONDITION}\tpc, {REGISTER}\b"),
    re.compile(rf"^ldr{CONDITION}\tpc, \[(?!sp\b)"),
    re.compile(rf"^ldm\w*{CONDITION}\t(?!sp\b)\w+!?, \{{[^}}]*\bpc\}}"),
]


class Function:
    def __init__(self, name, location, frame, qualifiers):
        self.name = name
        self.location = location
        self.frame = frame
        self.qualifiers = qualifiers
        self.callees = []  # Functions of the library
        self.external = set()  # names of everything else it calls
        self.indirect = []  # its calls through a pointer, whose callee no object names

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


def without_parameters(demangled):
    """'(anonymous namespace)::helper(char*, int)' -> '(anonymous namespace)::helper'."""
    depth = 0
    for i in range(len(demangled) - 1, -1, -1):
        depth += {")": 1, "(": -1}.get(demangled[i], 0)
        if depth == 0 and demangled[i] == "(":
            return demangled[:i]
    return demangled


def aux_file(obj, suffix):
    stem = obj[: -len(".o")] if obj.endswith(".o") else os.path.splitext(obj)[0]
    return stem + suffix


def read_su_lines(path):
    """[(location, name, frame, qualifiers)] for every function the object defines."""
    entries = []
    for line in open(path):
        fields = line.rstrip("\n").split("\t")
        match = SU_LINE.match(fields[0]) if len(fields) == 3 else None
        if not match:
            raise ValueError(f"{path}: unreadable line {line!r}")
        location = (match["file"], match["line"], match["col"])
        entries.append((location, match["name"], int(fields[1]), fields[2]))
    return entries


def read_su(path):
    """{(file, line, col): Function} for every function the object defines."""
    functions = {}
    for location, name, frame, qualifiers in read_su_lines(path):
        functions[location] = Function(
            plain_name(name), ":".join(filter(None, location)), frame, qualifiers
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
            edges.append((edge["source"], edge["target"], True))
    return defined, edges


class ElfObject:
    """The sections, symbols and relocations of one relocatable object, as readelf shows them."""

    def __init__(self, readelf, path):
        self.path = path
        text = tool_output([readelf, "-W", "-h", "-S", "-s", "-r", path])
        names = tool_output([readelf, "-W", "-s", "-C", path])
        machine = re.search(r"^\s*Machine:\s*(.*)$", text, re.M)
        self.machine = machine.group(1).strip() if machine else ""
        self.sections = {}  # index: (name, type, flags, info)
        self.symbols = {}  # index: (value, size, type, ndx, name)
        self.demangled = {}  # index: printable name
        self.relocations = {}  # relocated section's index: [(offset, type, symbol index)]
        self._read_sections(text)
        self._read_symbols(text, self.symbols)
        self._read_symbols(names, self.demangled)
        self._read_relocations(text)

    def _read_sections(self, text):
        in_headers = False
        for line in text.splitlines():
            if line.startswith("Section Headers:"):
                in_headers = True
            elif in_headers and not line.startswith(" "):
                in_headers = False
            match = SECTION.match(line) if in_headers else None
            if not match or match["index"] == "0":
                continue
            fields = match["rest"].split()
            # Name Type Address Offset Size EntrySize [Flags] Link Info Align
            flags = fields[6] if len(fields) == 10 else ""
            self.sections[int(match["index"])] = (fields[0], fields[1], flags, int(fields[-2]))

    @staticmethod
    def _read_symbols(text, into):
        in_table = False
        for line in text.splitlines():
            if line.startswith("Symbol table "):
                in_table = ".symtab" in line
                continue
            match = SYMBOL.match(line) if in_table else None
            if match:
                into[int(match["index"])] = (
                    int(match["value"], 16), int(match["size"], 0), match["type"],
                    match["ndx"], match["name"] or "")

    def _read_relocations(self, text):
        by_name = {}
        for index, (name, kind, _, info) in self.sections.items():
            if kind in ("REL", "RELA"):
                if name in by_name:
                    raise ValueError(f"{self.path}: two relocation sections named {name}")
                by_name[name] = info
        target = None
        for line in text.splitlines():
            title = RELOCATIONS.match(line)
            if title:
                target = by_name[title["name"]]
                self.relocations.setdefault(target, [])
                continue
            match = RELOCATION.match(line) if target is not None else None
            if match:
                # ELF32: the symbol's index is the info word's upper 24 bits.
                self.relocations[target].append(
                    (int(match["offset"], 16), match["type"], int(match["info"], 16) >> 8))

    def executable(self, ndx):
        return ndx.isdigit() and "X" in self.sections.get(int(ndx), ("", "", "", 0))[2]


def tool_output(command):
    try:
        return subprocess.run(command, check=True, text=True, stdout=subprocess.PIPE).stdout
    except (OSError, subprocess.CalledProcessError) as error:
        raise ValueError(f"{' '.join(command)}: {error}") from error


def indirect_branches(objdump, path):
    """{function label: [(address, instruction)]} of every branch through a register."""
    found, current = {}, None
    for line in tool_output([objdump, "-d", "-w", "--no-show-raw-insn", path]).splitlines():
        label = LABEL.match(line)
        if label:
            current = label["name"]
            continue
        insn = INSTRUCTION.match(line)
        if insn and current is not None:
            text = insn["mnemonic"] + ("\t" + insn["operands"] if insn["operands"] else "")
            text = text.split("\t@")[0].split(" @ ")[0].rstrip()
            if any(pattern.match(text) for pattern in INDIRECT):
                found.setdefault(current, []).append((insn["address"], text.replace("\t", " ")))
    return found


def function_places(elf):
    """{(section, address): (size, [names])} of the object's functions, and {name: place}; the
    address is without the Thumb bit."""
    places, names = {}, {}
    for value, size, kind, ndx, name in elf.symbols.values():
        if kind == "FUNC" and elf.executable(ndx):
            place = (int(ndx), value & ~1)
            places.setdefault(place, (size, []))[1].append(name)
            names[name] = place
    sections = [section for section, _ in places]
    crowded = sorted({elf.sections[s][0] for s in sections if sections.count(s) > 1})
    if crowded:
        raise ValueError(f"{elf.path}: more than one function in {', '.join(crowded)}, whose "
                         "calls to each other need no relocation: compile with -ffunction-sections")
    return places, names


def frames(elf, su_path, places, names):
    """{place: Function} from the .su file, which names each function by its symbol."""
    functions = {}
    printable = {s[4]: elf.demangled.get(i, s)[4] for i, s in elf.symbols.items()}
    for location, name, frame, qualifiers in read_su_lines(su_path):
        if name not in names:
            raise ValueError(f"{su_path}: {name} is no function of {elf.path}")
        if names[name] in functions:
            raise ValueError(f"{su_path}: two frames for {name}")
        functions[names[name]] = Function(without_parameters(printable[name]),
                                          ":".join(filter(None, location)), frame, qualifiers)
    missing = [symbols[0] for place, (_, symbols) in places.items() if place not in functions]
    if missing:
        raise ValueError(f"{su_path}: no frame for {', '.join(sorted(missing))}")
    return functions


def reference_edges(elf, places, title):
    """[(source, target, is a call)] for every relocation in a function's code that names a
    function or an undefined symbol; unwind tables, debug information and data are skipped."""

    def containing(section, address):
        for (s, start), (size, _) in places.items():
            if s == section and start <= address < start + max(size, 1):
                return (s, start)
        return None

    edges = []
    for section, relocations in elf.relocations.items():
        for offset, kind, symbol in relocations:
            source = containing(section, offset)
            if source is None or symbol == 0:
                continue
            value, _, sym_kind, ndx, name = elf.symbols[symbol]
            if ndx == "UND":
                edges.append((title[source], name, kind in CALL_RELOCATIONS))
            elif elf.executable(ndx):
                # A function, or the section or a label of the one function in that section.
                if sym_kind == "SECTION":
                    target = next((p for p in places if p[0] == int(ndx)), None)
                else:
                    target = containing(int(ndx), value & ~1)
                if target is not None:
                    edges.append((title[source], title[target], True))
    return edges


class NoCallGraph(Exception):
    """The calls of a build that neither writes call graphs nor is the device's (Clang for the
    host): its budget is held where it can be read, in the GCC and the ARM builds."""


def read_object_calls(obj, su_path, readelf, objdump):
    """({symbol: Function} defined here, [(source, target symbol, is a call)]) from the object's
    own relocations. With one function per section (-ffunction-sections) every call from one
    function to another is a relocation, even to a file-local one."""
    elf = ElfObject(readelf, obj)
    if elf.machine != "ARM":
        raise NoCallGraph(f"{obj}: {elf.machine} code without the compiler's call graphs; the "
                          "calls are read from relocations of 32-bit ARM objects only")
    places, names = function_places(elf)
    functions = frames(elf, su_path, places, names)
    defined = {name: functions[place] for name, place in names.items()}
    # Each function under its first name, by which the edges name their source.
    title = {place: symbols[0] for place, (_, symbols) in places.items()}
    for label, branches in indirect_branches(objdump, obj).items():
        if label not in names:
            raise ValueError(f"{obj}: a branch through a register outside any function: {label}")
        functions[names[label]].indirect.extend(branches)
    return defined, reference_edges(elf, places, title)


def load(objects, readelf, objdump):
    """All functions of the library, keyed by symbol."""
    by_symbol, graphs = {}, []
    for obj in objects:
        su_path, ci_path = aux_file(obj, ".su"), aux_file(obj, ".ci")
        if not os.path.exists(su_path):
            raise ValueError(f"no {su_path}: was {obj} compiled with -fstack-usage?")
        if os.path.exists(ci_path):
            defined, edges = read_ci(ci_path, read_su(su_path))
        elif readelf and objdump:
            defined, edges = read_object_calls(obj, su_path, readelf, objdump)
        else:
            raise ValueError(f"no {ci_path}, and no --readelf and --objdump to read {obj}'s calls")
        graphs.append((defined, edges))
        for title, function in defined.items():
            by_symbol.setdefault(title, function)
    # A call resolves first within its own object, where file-local helpers live. A reference
    # that is no call counts only when it takes the address of one of the library's functions.
    for defined, edges in graphs:
        for source, target, call in edges:
            callee = defined.get(target) or by_symbol.get(target)
            caller = defined[source]
            if callee is None:
                if call:
                    caller.external.add(target)
            elif callee not in caller.callees:
                caller.callees.append(callee)
    return by_symbol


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


# The status of a run that cannot read the calls, which ctest reports as skipped.
NOT_RUN = 77


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--budget", type=int, required=True)
    parser.add_argument("--exports", required=True)
    parser.add_argument("--readelf", help="reads the calls of objects that have no .ci file")
    parser.add_argument("--objdump", help="finds their calls through a register")
    parser.add_argument("objects", nargs="+")
    args = parser.parse_args()
    # ctest hands a generator's object list over as one argument.
    objects = [o for arg in args.objects for o in arg.split(";") if o]

    exports = exported_names(args.exports)
    if not exports:
        print(f"FAIL: no exported functions in {args.exports}")
        return 1
    try:
        by_symbol = load(objects, args.readelf, args.objdump)
    except NoCallGraph as reason:
        print(f"not run here: {reason}")
        return NOT_RUN
    except ValueError as error:
        print(f"FAIL: {error}")
        return 1
    by_name = {f.name: f for f in by_symbol.values()}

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
            for address, instruction in f.indirect:
                failures.append(f"{name}: {f.name} ({f.location}) calls through a pointer "
                                f"({instruction} at {address}), whose stack no object bounds")
            if f.name not in exports and f not in helpers:
                helpers.append(f)
    for f in sorted(helpers, key=lambda h: h.name):
        print(f"  helper {f.name} ({f.location}): {f.frame} bytes, {f.qualifiers}")
    for failure in failures:
        print(f"FAIL: {failure}")
    if not failures:
        print(f"every exported function stays within {args.budget} bytes of stack")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
