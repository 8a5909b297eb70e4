#!/usr/bin/env python3
"""tools/unitdeps over small libraries compiled here: a cycle closed by a
symbol one object defines weakly (an explicit template instantiation) is
found; a weak symbol that every user defines for itself makes no edge.

  test_unitdeps.py CXX   (the C++ compiler of the build)
"""
import os
import subprocess
import sys
import tempfile
import unittest

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
TOOL = os.path.join(ROOT, "tools", "unitdeps", "unitdeps.py")
CXX = sys.argv.pop(1) if len(sys.argv) > 1 else "c++"

HEADER = """
template <class T> T twice(T v);            // defined in b.cpp
extern template int twice<int>(int);        // instantiated there
template <class T> T thrice(T v) { return 3 * v; }  // every user instantiates it
int a_value();
"""
SOURCES = {
    "a.cpp": '#include "t.h"\nint a_value() { return thrice(1); }\nint a_calls_b() { return twice<int>(2); }\n',
    "b.cpp": '#include "t.h"\ntemplate <class T> T twice(T v) { return v + v; }\n'
    "template int twice<int>(int);\nint b_calls_a() { return a_value() + thrice(2); }\n",
}


def build(folder, sources):
    with open(os.path.join(folder, "t.h"), "w") as f:
        f.write(HEADER)
    for name, text in sources.items():
        with open(os.path.join(folder, name), "w") as f:
            f.write(text)
        subprocess.run([CXX, "-c", "-O0", name, "-o", name + ".o"], cwd=folder, check=True)


def check(folder):
    return subprocess.run([sys.executable, TOOL, "--check", folder], capture_output=True, text=True)


class UnitDeps(unittest.TestCase):
    def test_cycle_through_an_explicit_instantiation(self):
        with tempfile.TemporaryDirectory() as folder:
            build(folder, SOURCES)
            run = check(folder)
            self.assertEqual(run.returncode, 1, run.stdout)
            self.assertIn("cycle (2): a b", run.stdout)
            self.assertIn("a -> b: 1 symbol(s)", run.stdout)
            self.assertIn("int twice<int>(int)", run.stdout)
            self.assertIn("b -> a: 1 symbol(s)", run.stdout)
            self.assertIn("a_value()", run.stdout)

    def test_weak_copies_of_every_user_make_no_edge(self):
        # Without the call to twice, a and b share only thrice, which each
        # defines for itself: b uses a, a uses nothing.
        sources = dict(SOURCES)
        sources["a.cpp"] = '#include "t.h"\nint a_value() { return thrice(1); }\n'
        with tempfile.TemporaryDirectory() as folder:
            build(folder, sources)
            run = check(folder)
            self.assertEqual(run.returncode, 0, run.stdout)
            self.assertIn("2 units, no cycles", run.stdout)
            edges = subprocess.run([sys.executable, TOOL, "--edges", folder], capture_output=True, text=True)
            self.assertEqual(edges.stdout.splitlines()[:2], ["a:", "b: a"])


if __name__ == "__main__":
    unittest.main()
