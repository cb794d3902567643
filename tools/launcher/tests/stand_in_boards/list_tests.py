"""Prints the id of every test case of the stand-in boards' test modules (*_test.py here), one
a line, for CMake to register each as a CTest test of its own."""
import os
import sys
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)


def ids(suite):
    for test in suite:
        if isinstance(test, unittest.TestSuite):
            yield from ids(test)
        else:
            yield test.id()


if __name__ == "__main__":
    found = unittest.defaultTestLoader.discover(HERE, pattern="*_test.py", top_level_dir=HERE)
    broken = [t for t in ids(found) if t.startswith("unittest.loader.")]
    if broken:
        sys.exit(f"a stand-in test module does not import: {broken}")
    print("\n".join(ids(found)))
