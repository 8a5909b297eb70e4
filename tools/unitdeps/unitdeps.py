#!/usr/bin/env python3
"""Dependency cycles between the units of a library, measured from its objects.

A unit A depends on a unit B when an undefined symbol of A's object (nm types
U, w, v) is one that B's object owns: one it defines strongly (T, D, B, R, G,
S, i), or a weak one (W, V, u: inline functions, template instantiations,
explicit ones included) that no other object of the library defines. A weak
symbol that several objects define belongs to none of them: each has its own
copy. Units that depend on each other through any chain form a cycle (a
strongly connected component).

A library is a static library (.a) or a folder holding its object files.

  tools/unitdeps/unitdeps.py build/release/utils/regex/libregex.a
  tools/unitdeps/unitdeps.py --edges LIB     also lists each unit's dependencies
  tools/unitdeps/unitdeps.py --why A B LIB   the symbols through which A uses B
  tools/unitdeps/unitdeps.py --check LIB...  every library; exit status 1 when
                                             one has a cycle, whose closing
                                             symbols are printed

Without --check the exit status is 0 whatever is found.
"""
import argparse
import os
import subprocess
import sys

STRONG = set("TDBRGSi")
WEAK = set("WVu")
UNDEFINED = set("Uwv")


def unit_name(path):
    base = os.path.basename(path)
    for suffix in (".cpp.o", ".cc.o", ".c.o", ".o"):
        if base.endswith(suffix):
            return base[: -len(suffix)]
    return base


def read_nm(paths):
    """{unit: (strong, weak, undefined)} from nm over object files or one archive."""
    out = subprocess.run(["nm", "-A", "--format=posix", *paths], check=True, capture_output=True, text=True).stdout
    units = {}
    for line in out.splitlines():
        # "lib.a[unit.cpp.o]: name type value size" or "unit.cpp.o: name type ..."
        head, _, rest = line.partition(": ")
        parts = rest.split()
        if len(parts) < 2:
            continue
        if head.endswith("]") and "[" in head:
            head = head[head.rindex("[") + 1 : -1]
        name, kind = parts[0], parts[1]
        strong, weak, undefined = units.setdefault(unit_name(head), (set(), set(), set()))
        if kind in UNDEFINED:
            undefined.add(name)
        elif kind in STRONG:
            strong.add(name)
        elif kind in WEAK:
            weak.add(name)
    return units


def load_units(library):
    if os.path.isdir(library):
        objects = []
        for root, _, files in os.walk(library):
            objects += [os.path.join(root, f) for f in sorted(files) if f.endswith(".o")]
        return read_nm(objects) if objects else {}
    return read_nm([library])


def load(library):
    """{unit: {unit it uses: [symbols]}}."""
    units = load_units(library)
    owner, weak_owners = {}, {}
    for unit, (strong, weak, _) in units.items():
        for s in strong:
            owner[s] = unit
        for s in weak:
            weak_owners.setdefault(s, []).append(unit)
    for s, defining in weak_owners.items():
        if len(defining) == 1 and s not in owner:
            owner[s] = defining[0]
    edges = {u: {} for u in units}
    for unit, (strong, weak, undefined) in units.items():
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
    if not names:
        return []
    out = subprocess.run(["c++filt"], input="\n".join(names), capture_output=True, text=True).stdout
    return out.splitlines()


def library_name(path):
    base = os.path.basename(os.path.normpath(path))
    if base.endswith(".a"):
        base = base[:-2]
        return base[3:] if base.startswith("lib") else base
    return base[:-4] if base.endswith(".dir") else base


def print_cycle(edges, component, limit=4):
    """The edges inside a cycle, each with the symbols that make it (at most limit of them)."""
    members = set(component)
    for unit in component:
        for target in sorted(set(edges[unit]) & members):
            names = sorted(demangle(edges[unit][target]))
            print(f"    {unit} -> {target}: {len(names)} symbol(s)")
            for name in names[:limit]:
                print(f"      {name}")
            if len(names) > limit:
                print(f"      ... and {len(names) - limit} more (--why {unit} {target})")


def check(libraries):
    found_any = False
    for library in libraries:
        edges = load(library)
        found = cycles(edges)
        name = library_name(library)
        if not found:
            print(f"{name}: {len(edges)} units, no cycles")
            continue
        found_any = True
        for component in found:
            print(f"{name}: cycle ({len(component)}): {' '.join(component)}")
            print_cycle(edges, component)
    return 1 if found_any else 0


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--edges", action="store_true", help="list each unit's dependencies")
    ap.add_argument("--why", nargs=2, metavar=("FROM", "TO"), help="symbols through which FROM uses TO")
    ap.add_argument("--check", action="store_true", help="check every library given; exit status 1 on a cycle")
    ap.add_argument("library", nargs="+", help="a static library, or a folder holding a library's object files")
    args = ap.parse_args()
    if args.check:
        return check(args.library)
    if len(args.library) != 1:
        ap.error("one library, or --check")
    edges = load(args.library[0])
    if args.why:
        a, b = args.why
        for name in sorted(demangle(edges.get(a, {}).get(b, []))):
            print(name)
        return 0
    if args.edges:
        for unit in sorted(edges):
            print(" ".join([f"{unit}:", *sorted(edges[unit])]))
    found = cycles(edges)
    if not found:
        print("no cycles")
    for component in found:
        print(f"cycle ({len(component)}): {' '.join(component)}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
