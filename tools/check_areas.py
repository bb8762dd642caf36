#!/usr/bin/env python3
"""Checks that the engine's areas form a strict order.

The order is the order of the vx_area(...) calls in CMakeLists.txt, lowest first. A file under
src/<area>/ may include only headers of its own area or of areas declared before it, and an
area's DEPS may name only areas declared before it. Every fault is printed as file:line: text (paths from ROOT);
the exit status is 1 when there is one. It also fails when a forwarding function of the runner's seam
(src/runner/neighbours.h) has the name of a function another header declares: a file that sees both
calls the seam's form without a word from the compiler.

    tools/check_areas.py [ROOT]     (ROOT defaults to the repository holding this script)

With --symbols it checks the built libraries instead: given the areas' static libraries lowest
first, it fails on a symbol that a lower library needs and only a higher one defines (a call
upwards that no include shows, such as a function declared by hand).

    tools/check_areas.py --symbols core=libvx_core.a platform=libvx_platform.a ...
"""

import os
import re
import subprocess
import sys

AREA_CALL = re.compile(r"^\s*vx_area\(\s*(\w+)(.*?)\)\s*(?:#.*)?$")
LINK_CALL = re.compile(r"^\s*target_link_libraries\(\s*vx_(\w+)\b(.*?)\)")
INCLUDE = re.compile(r'^\s*#\s*include\s*"([A-Za-z0-9_]+)/')
SOURCE_SUFFIXES = (".h", ".hpp", ".cpp", ".cc", ".c", ".inl")


def read_order(root, cmake_path, faults):
    """Areas in declared order from the top-level CMakeLists.txt; checks their links on the way."""
    order = {}
    with open(os.path.join(root, cmake_path), encoding="utf-8") as f:
        lines = f.read().split("\n")
    for number, line in enumerate(lines, 1):
        m = AREA_CALL.match(line)
        if m:
            name, rest = m.group(1), m.group(2)
            if name in order:
                faults.append(f"{cmake_path}:{number}: area {name} is declared twice")
                continue
            deps = re.findall(r"\bvx_(\w+)\b", rest)
            for dep in deps:
                if dep not in order:
                    faults.append(f"{cmake_path}:{number}: area {name} links vx_{dep}, which is not declared before it")
            order[name] = len(order)
            continue
        m = LINK_CALL.match(line)
        if m and m.group(1) in order:
            name = m.group(1)
            for dep in re.findall(r"\bvx_(\w+)\b", m.group(2)):
                if dep in order and order[dep] >= order[name]:
                    faults.append(f"{cmake_path}:{number}: vx_{name} links vx_{dep}, which is not below it")
    return order


def check_includes(root, order, faults):
    src = os.path.join(root, "src")
    if not os.path.isdir(src):
        return
    for area in sorted(os.listdir(src)):
        folder = os.path.join(src, area)
        if not os.path.isdir(folder):
            continue
        if area not in order:
            faults.append(f"src/{area}: folder is not a declared area (no vx_area({area}) in CMakeLists.txt)")
            continue
        rank = order[area]
        for dirpath, dirnames, filenames in os.walk(folder):
            dirnames.sort()
            for filename in sorted(filenames):
                if not filename.endswith(SOURCE_SUFFIXES):
                    continue
                path = os.path.join(dirpath, filename)
                shown = os.path.relpath(path, root)
                with open(path, encoding="utf-8", errors="replace") as f:
                    for number, line in enumerate(f, 1):
                        m = INCLUDE.match(line)
                        if not m:
                            continue
                        target = m.group(1)
                        if target in order and order[target] > rank:
                            faults.append(f"{shown}:{number}: area {area} includes {line.strip()[len('#include '):]}"
                                          f" of the higher area {target}")


SEAM = os.path.join("src", "runner", "neighbours.h")
SEAM_FORWARDER = re.compile(r"^inline\s+[\w:<>]+[\s*&]+(\w+)\s*\(")


def function_declared(name):
    return re.compile(r"^(?:(?:inline|static|extern|constexpr)\s+)*[\w:<>]+[\s*&]+" + name + r"\s*\(")


def check_seam_names(root, faults):
    seam = os.path.join(root, SEAM)
    if not os.path.isfile(seam):
        return
    with open(seam, encoding="utf-8", errors="replace") as f:
        names = [m.group(1) for m in map(SEAM_FORWARDER.match, f) if m]
    if not names:
        return
    patterns = [(name, function_declared(name)) for name in names]
    for dirpath, dirnames, filenames in os.walk(os.path.join(root, "src")):
        dirnames.sort()
        for filename in sorted(filenames):
            path = os.path.join(dirpath, filename)
            if not filename.endswith((".h", ".hpp")) or os.path.samefile(path, seam):
                continue
            shown = os.path.relpath(path, root)
            with open(path, encoding="utf-8", errors="replace") as f:
                for number, line in enumerate(f, 1):
                    for name, pattern in patterns:
                        if pattern.match(line):
                            faults.append(f"{shown}:{number}: {name} has the name of a forwarding function of {SEAM}")


def library_symbols(path):
    """(defined, undefined) mangled symbol names of a static library, from nm."""
    out = subprocess.run(["nm", "-P", path], check=True, capture_output=True, text=True).stdout
    defined, undefined = set(), set()
    for line in out.splitlines():
        fields = line.split()
        # Member headers ("lib.a[obj.o]:") have one field; symbol lines are "name type [value size]".
        if len(fields) < 2 or line.endswith(":"):
            continue
        name, kind = fields[0], fields[1]
        if kind == "U":
            undefined.add(name)
        elif kind not in ("w", "v"):
            defined.add(name)
    return defined, undefined


def demangled(names):
    try:
        out = subprocess.run(["c++filt"], input="\n".join(names), check=True, capture_output=True, text=True)
        return out.stdout.splitlines()
    except (OSError, subprocess.CalledProcessError):
        return list(names)


def check_symbols(pairs):
    faults = []
    libraries = []
    for pair in pairs:
        name, _, path = pair.partition("=")
        if not path:
            faults.append(f"--symbols: {pair} is not area=library")
            continue
        libraries.append((name, *library_symbols(path)))
    below = set()
    for rank, (name, defined, undefined) in enumerate(libraries):
        below |= defined
        for higher, higher_defined, _ in libraries[rank + 1:]:
            upward = sorted((undefined & higher_defined) - below)
            for symbol in demangled(upward):
                faults.append(f"vx_{name} needs {symbol}, which only the higher area {higher} defines")
    for fault in faults:
        print(fault)
    order = " < ".join(name for name, _, _ in libraries)
    if faults:
        print(f"area symbols: {len(faults)} fault(s); order is {order}")
        return 1
    print(f"area symbols: ok ({order})")
    return 0


def main(argv):
    if len(argv) > 1 and argv[1] == "--symbols":
        return check_symbols(argv[2:])
    root = argv[1] if len(argv) > 1 else os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    faults = []
    order = read_order(root, "CMakeLists.txt", faults)
    if not order:
        faults.append("CMakeLists.txt:1: no vx_area calls found")
    check_includes(root, order, faults)
    check_seam_names(root, faults)
    for fault in faults:
        print(fault)
    if faults:
        print(f"area order: {len(faults)} fault(s); order is {' < '.join(order)}")
        return 1
    print(f"area order: ok ({' < '.join(order)})")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
