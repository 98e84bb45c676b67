#!/usr/bin/env python3
"""Holds Android.bp to the CMake build: each module that Soong builds must have the sources,
version script, include folders, dependencies and compiler and linker flags that CMake gives the
matching targets, so that the vendor tree builds what the host tests test.

The CMake side comes from the build itself (cmake-build-facts.json, which the configure step
writes from the targets' resolved properties), not from a second reading of the CMake files.
"""
import argparse
import json
import os
import re
import sys

# Flags that only feed the host's own checks: stack_usage_test reads the frame sizes and call
# graphs they write beside each object. The device build has no use for them.
HOST_ONLY_OPTIONS = {"-fstack-usage", "-fcallgraph-info=su"}
# The header that the host build forces in front of the device tests, so that what GoogleTest
# added after the device tree's snapshot (between 1.7.0 and 1.8.0) fails to compile; the device
# tree has only that snapshot anyway.
GTEST_1_8_HEADER = "gtest_1_8.h"

# Soong's modules treat warnings as errors always; the CMake build does only where the project
# builds itself (RODEVIREVI_WERROR, on in every preset), so a packager's plain build lacks it.
WARNINGS_AS_ERRORS = "-Werror"

# The hardening that Soong gives every module of an ARM device by itself: compiler flags from its
# ARM toolchain, linker flags from its device defaults (here as the CMake build spells them).
# Android.bp does not repeat them; cmake/hardening.cmake gives them to the library and the tool.
SOONG_DEVICE_CFLAGS = {"-fstack-protector-strong", "-D_FORTIFY_SOURCE=2"}
SOONG_DEVICE_LDFLAGS = {"-Wl,-z,relro,-z,now", "-Wl,-z,noexecstack"}

# The C++ flags that Soong puts in front of every module's own, so that a module's -fexceptions,
# coming after, turns exceptions back on; and what the host's compilers do without a flag.
SOONG_CPPFLAGS = ["-fno-exceptions", "-fno-rtti"]
COMPILER_DEFAULT_MODES = {"rtti": True, "exceptions": True}
MODE_FLAGS = {"-frtti": ("rtti", True), "-fno-rtti": ("rtti", False),
              "-fexceptions": ("exceptions", True), "-fno-exceptions": ("exceptions", False)}

# Android 8.1's clang (clang-4053586) knows C++17 only by its draft name, and lacks these flags.
SOONG_CPP_STD = {"14": "c++14", "17": "c++1z"}
UNKNOWN_TO_TREE_CLANG = {"-fno-plt", "-fstack-clash-protection", "-fcf-protection",
                         "-ftrivial-auto-var-init=zero", "-ftrivial-auto-var-init=pattern"}

# The stand-ins' headers, which on a device come from the platform's and the device's modules.
STAND_IN_DIR = "platform" + os.sep

# What stl: "none" means for the compiler.
NO_CXX_HEADERS = "-nostdinc++"

# Soong links every cc_test with GoogleTest by itself, and gives it GoogleTest's own flags.
IMPLICIT_TEST_LIBS = {"libgtest", "libgtest_main"}
IMPLICIT_TEST_OPTIONS = {"-DGTEST_HAS_PTHREAD=1"}


class BlueprintError(Exception):
    pass


TOKEN = re.compile(
    r'\s+|//[^\n]*|/\*.*?\*/|(?P<str>"(?:[^"\\]|\\.)*")|(?P<word>[A-Za-z_][A-Za-z0-9_]*)'
    r'|(?P<int>-?[0-9]+)|(?P<punct>[{}\[\]:,=+()])',
    re.S,
)


def tokens(text):
    pos = 0
    while pos < len(text):
        match = TOKEN.match(text, pos)
        if not match:
            line = text.count("\n", 0, pos) + 1
            raise BlueprintError(f"line {line}: unexpected {text[pos:pos + 10]!r}")
        pos = match.end()
        kind = match.lastgroup
        if kind:
            yield kind, match.group(kind)
    yield "end", None


class Parser:
    """The part of the Blueprint language that Android.bp files use: modules of properties,
    variables, strings, booleans, integers, lists and maps, and + between them."""

    def __init__(self, text):
        self.tokens = list(tokens(text))
        self.pos = 0
        self.variables = {}

    def peek(self):
        return self.tokens[self.pos]

    def take(self, kind=None, value=None):
        token = self.tokens[self.pos]
        if (kind and token[0] != kind) or (value and token[1] != value):
            raise BlueprintError(f"expected {value or kind}, found {token[1]!r}")
        self.pos += 1
        return token[1]

    def modules(self):
        found = []
        while self.peek()[0] != "end":
            name = self.take("word")
            if self.peek()[1] == "=":
                self.take(value="=")
                self.variables[name] = self.expression()
            else:
                found.append((name, self.map_body("{", "}")))
        return found

    def map_body(self, opening, closing):
        self.take(value=opening)
        props = {}
        while self.peek()[1] != closing:
            key = self.take("word")
            self.take(value=":")
            props[key] = self.expression()
            if self.peek()[1] != ",":
                break
            self.take(value=",")
        self.take(value=closing)
        return props

    def expression(self):
        value = self.operand()
        while self.peek()[1] == "+":
            self.take(value="+")
            value = value + self.operand()
        return value

    def operand(self):
        kind, value = self.peek()
        if kind == "str":
            self.take()
            return json.loads(value)
        if kind == "int":
            self.take()
            return int(value)
        if value == "[":
            self.take()
            items = []
            while self.peek()[1] != "]":
                items.append(self.expression())
                if self.peek()[1] != ",":
                    break
                self.take(value=",")
            self.take(value="]")
            return items
        if value == "{":
            return self.map_body("{", "}")
        if kind == "word":
            self.take()
            if value in ("true", "false"):
                return value == "true"
            if value not in self.variables:
                raise BlueprintError(f"unknown variable {value}")
            return self.variables[value]
        raise BlueprintError(f"unexpected {value!r}")


def words(items):
    return [item for item in items if item]


def relative(source_dir, directory, path):
    return os.path.relpath(os.path.join(directory, path), source_dir)


class Check:
    def __init__(self):
        self.failures = 0

    def same(self, what, bp_value, cmake_value):
        if bp_value == cmake_value:
            return
        self.failures += 1
        if isinstance(bp_value, list) and isinstance(cmake_value, list):
            only_bp = sorted(set(bp_value) - set(cmake_value))
            only_cmake = sorted(set(cmake_value) - set(bp_value))
            print(f"FAIL: {what}\n    only in Android.bp: {only_bp}\n    only in CMake: {only_cmake}")
        else:
            print(f"FAIL: {what}\n    Android.bp: {bp_value}\n    CMake: {cmake_value}")


def compiler_flags(target):
    flags = {o for o in words(target["options"])
             if o not in HOST_ONLY_OPTIONS and not o.endswith(os.sep + GTEST_1_8_HEADER)}
    return flags | {WARNINGS_AS_ERRORS} | {"-D" + d for d in words(target["definitions"])}


def modes(flags, defaults):
    """Whether RTTI and exceptions are on after the flags, the last of each kind winning."""
    found = dict(defaults)
    for flag in flags:
        if flag in MODE_FLAGS:
            key, value = MODE_FLAGS[flag]
            found[key] = value
    return found


def cpp_std(target):
    """The name under which the 8.1 tree's Soong takes the target's C++ standard."""
    standard = target["cxx_standard"]
    return SOONG_CPP_STD.get(standard, f"none for C++{standard} in the 8.1 tree")


def check_tree_clang(check, module):
    """No flag that the 8.1 tree's clang lacks, and the standard only through cpp_std."""
    flags = module.get("cflags", []) + module.get("cppflags", []) + module.get("ldflags", [])
    check.same(f"{module['name']}: flags that the 8.1 tree's clang lacks",
               sorted(f for f in flags if f in UNKNOWN_TO_TREE_CLANG or f.startswith("-std=")), [])


def check_library(check, source_dir, module, target):
    name = module["name"]
    check.same(f"{name}: srcs", sorted(module.get("srcs", [])),
               sorted(relative(source_dir, target["source_dir"], s)
                      for s in words(target["sources"])))
    # Soong gives stl "none" its -nostdinc++ by itself.
    flags = compiler_flags(target)
    check.same(f"{name}: cflags and cppflags",
               sorted(module.get("cflags", []) + module.get("cppflags", [])),
               sorted(flags - {NO_CXX_HEADERS} - SOONG_DEVICE_CFLAGS))
    check.same(f"{name}: cpp_std", module.get("cpp_std"), cpp_std(target))
    check.same(f"{name}: shared_libs", sorted(module.get("shared_libs", [])),
               sorted(words(target["shared_libs"])))
    link_options = words(target["link_options"])
    scripts = [o.split("=", 1)[1] for o in link_options if o.startswith("-Wl,--version-script=")]
    check.same(f"{name}: version_script", module.get("version_script"),
               os.path.relpath(scripts[0], source_dir) if scripts else None)
    check.same(f"{name}: ldflags", sorted(module.get("ldflags", [])),
               sorted(o for o in set(link_options) - SOONG_DEVICE_LDFLAGS
                      if not o.startswith("-Wl,--version-script=")))
    exported = [os.path.relpath(d, source_dir) for d in words(target["include_dirs"])]
    check.same(f"{name}: export_include_dirs", module.get("export_include_dirs", []), exported)
    # Its own folders, less the exported ones and those that the dependencies' modules export.
    own = [os.path.relpath(d, source_dir) for d in words(target["own_include_dirs"])]
    check.same(f"{name}: local_include_dirs", module.get("local_include_dirs", []),
               [d for d in own if d not in exported and not d.startswith(STAND_IN_DIR)])
    # Compiled without the C++ library's headers and linked by the C driver in CMake: no C++
    # library on the device either.
    no_stl = NO_CXX_HEADERS in flags and target["linker_language"] == "C"
    check.same(f"{name}: stl", module.get("stl"), "none" if no_stl else None)


def check_binary(check, source_dir, module, target):
    name = module["name"]
    check.same(f"{name}: srcs", sorted(module.get("srcs", [])),
               sorted(relative(source_dir, target["source_dir"], s)
                      for s in words(target["sources"])))
    # The tool reports failures by exception, which Soong leaves out unless asked, and Soong
    # builds it without RTTI: the two must come out the same as in CMake, whichever flags say so.
    bp_flags = module.get("cflags", []) + module.get("cppflags", [])
    check.same(f"{name}: RTTI and exceptions", modes(SOONG_CPPFLAGS + bp_flags, {}),
               modes(words(target["options"]), COMPILER_DEFAULT_MODES))
    check.same(f"{name}: cflags and cppflags", sorted(set(bp_flags) - set(MODE_FLAGS)),
               sorted(compiler_flags(target) - SOONG_DEVICE_CFLAGS - set(MODE_FLAGS)))
    check.same(f"{name}: cpp_std", module.get("cpp_std"), cpp_std(target))
    check.same(f"{name}: shared_libs", sorted(module.get("shared_libs", [])),
               sorted(words(target["shared_libs"])))


def check_test(check, source_dir, module, targets):
    name = module["name"]
    sources = set()
    for target in targets:
        sources |= {relative(source_dir, target["source_dir"], s)
                    for s in words(target["sources"])}
    check.same(f"{name}: srcs (each one a CMake test's source)",
               sorted(module.get("srcs", [])), sorted(sources))
    # The flags of the read-only build, the one that runs where /nvram is the device's own.
    readonly = targets[1]
    check.same(f"{name}: cflags", sorted(module.get("cflags", [])),
               sorted(compiler_flags(readonly) - IMPLICIT_TEST_OPTIONS))
    check.same(f"{name}: cpp_std", module.get("cpp_std"), cpp_std(readonly))
    check.same(f"{name}: one C++ standard for every source",
               sorted({target["cxx_standard"] for target in targets}), [readonly["cxx_standard"]])
    libs = set()
    for target in targets:
        libs |= set(words(target["shared_libs"])) - IMPLICIT_TEST_LIBS
    check.same(f"{name}: shared_libs", sorted(module.get("shared_libs", [])), sorted(libs))
    # A test program that puts its own functions in the C library's place must export them.
    exports = any(target["exports_symbols"] for target in targets)
    check.same(f"{name}: ldflags", module.get("ldflags", []), ["-rdynamic"] if exports else [])


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--source-dir", required=True)
    parser.add_argument("--facts", required=True)
    parser.add_argument("blueprint")
    args = parser.parse_args()
    source_dir = os.path.realpath(args.source_dir)

    with open(args.blueprint, encoding="utf-8") as f:
        modules = {props.get("name"): (kind, props) for kind, props in Parser(f.read()).modules()}
    with open(args.facts, encoding="utf-8") as f:
        facts = json.load(f)

    check = Check()
    checks = {
        "cc_library_shared": lambda m, t: check_library(check, source_dir, m, t[0]),
        "cc_binary": lambda m, t: check_binary(check, source_dir, m, t[0]),
        "cc_test": lambda m, t: check_test(check, source_dir, m, t),
    }
    for name, targets in facts.items():
        if name not in modules:
            check.same(f"module {name}", None, "present")
            continue
        kind, module = modules[name]
        if kind not in checks:
            check.same(f"{name}: module type", kind, " or ".join(checks))
            continue
        checks[kind](module, targets)
        check_tree_clang(check, module)
        check.same(f"{name}: init_rc files missing",
                   [f for f in module.get("init_rc", [])
                    if not os.path.isfile(os.path.join(source_dir, f))], [])
        if module.get("vendor") is not True:
            check.same(f"{name}: vendor", module.get("vendor"), True)

    if check.failures:
        return 1
    print(f"Android.bp matches the CMake build: {', '.join(facts)}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
