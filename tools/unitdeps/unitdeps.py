#!/usr/bin/env python3
"""Dependency cycles between the units of a library, measured from its objects.

A unit A depends on a unit B when an undefined symbol of A's object is one that
B's object defines strongly (nm types T, D, B, R; weak definitions of inline
functions and templates belong to no unit). Units that depend on each other
through any chain form a cycle (a strongly connected component).

  tools/unitdeps/unitdeps.py build/release/platform/window/CMakeFiles/platform_window.dir
  tools/unitdeps/unitdeps.py --edges DIR     also lists each unit's dependencies
  tools/unitdeps/unitdeps.py --why A B DIR   the symbols through which A uses B

Exit status 0 always; the cycles are printed, one per line.
"""
import argparse
import os
import subprocess
import sys


def symbols(obj):
    out = subprocess.run(["nm", "--format=posix", obj], check=True, capture_output=True, text=True).stdout
    defined, undefined = set(), set()
    for line in out.splitlines():
        parts = line.split()
        if len(parts) < 2:
            continue
        name, kind = parts[0], parts[1]
        if kind == "U":
            undefined.add(name)
        elif kind in "TDBR":
            defined.add(name)
    return defined, undefined


def unit_name(path):
    base = os.path.basename(path)
    for suffix in (".cpp.o", ".cc.o", ".o"):
        if base.endswith(suffix):
            return base[: -len(suffix)]
    return base


def load(directory):
    units = {}
    for root, _, files in os.walk(directory):
        for f in sorted(files):
            if f.endswith(".o"):
                units[unit_name(f)] = symbols(os.path.join(root, f))
    owner = {}
    for unit, (defined, _) in units.items():
        for s in defined:
            owner[s] = unit
    edges = {u: {} for u in units}
    for unit, (_, undefined) in units.items():
        for s in undefined:
            target = owner.get(s)
            if target and target != unit:
                edges[unit].setdefault(target, []).append(s)
    return edges


def cycles(edges):
    # Tarjan's strongly connected components, iterative.
    index, low, on_stack, stack, result = {}, {}, set(), [], []
    counter = 0
    for start in sorted(edges):
        if start in index:
            continue
        work = [(start, iter(sorted(edges[start])))]
        index[start] = low[start] = counter
        counter += 1
        stack.append(start)
        on_stack.add(start)
        while work:
            node, children = work[-1]
            advanced = False
            for child in children:
                if child not in index:
                    index[child] = low[child] = counter
                    counter += 1
                    stack.append(child)
                    on_stack.add(child)
                    work.append((child, iter(sorted(edges[child]))))
                    advanced = True
                    break
                if child in on_stack:
                    low[node] = min(low[node], index[child])
            if advanced:
                continue
            work.pop()
            if work:
                low[work[-1][0]] = min(low[work[-1][0]], low[node])
            if low[node] == index[node]:
                component = []
                while True:
                    w = stack.pop()
                    on_stack.discard(w)
                    component.append(w)
                    if w == node:
                        break
                if len(component) > 1:
                    result.append(sorted(component))
    return sorted(result)


def demangle(names):
    out = subprocess.run(["c++filt"], input="\n".join(names), capture_output=True, text=True).stdout
    return out.splitlines()


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--edges", action="store_true", help="list each unit's dependencies")
    ap.add_argument("--why", nargs=2, metavar=("FROM", "TO"), help="symbols through which FROM uses TO")
    ap.add_argument("directory", help="folder holding the library's object files")
    args = ap.parse_args()
    edges = load(args.directory)
    if args.why:
        a, b = args.why
        for name in sorted(demangle(edges.get(a, {}).get(b, []))):
            print(name)
        return
    if args.edges:
        for unit in sorted(edges):
            print(f"{unit}: {' '.join(sorted(edges[unit]))}")
    found = cycles(edges)
    if not found:
        print("no cycles")
    for component in found:
        print(f"cycle ({len(component)}): {' '.join(component)}")


if __name__ == "__main__":
    sys.exit(main())
