#!/usr/bin/env python3
"""The places the door's failure report names, for the Python runners and the shell scripts.

They are read from places.h beside this file, the table the C++ tests include, so there is
one table. Each place is an attribute of its C++ name as bytes (places.openDropFile ==
b"1A2F:003C"); report(message, place) is the whole report line as the door writes it.
Run as a program with a name, it prints that place, for a shell script:
    python3 tests/support/places.py openDropFile
"""
import re
import sys
from pathlib import Path

_TABLE = Path(__file__).resolve().with_name("places.h")
_ROW = re.compile(r'^inline constexpr const char\* (\w+) = "([0-9A-F]{4}:[0-9A-F]{4})";$', re.M)


def _read_table():
    text = _TABLE.read_text()
    rows = dict(_ROW.findall(text))
    # A row written some other way would be missing here without a word.
    if not rows or len(rows) != text.count("inline constexpr"):
        raise ImportError(f"{_TABLE}: a row is not of the form {_ROW.pattern}")
    return {name: place.encode() for name, place in rows.items()}


PLACES = _read_table()
globals().update(PLACES)


def report(message, place):
    """The report line for a message and a place, both bytes."""
    return b"\r\n" + message + b" in module RUMORAX  at address " + place + b"\r\n"


if __name__ == "__main__":
    if len(sys.argv) != 2 or sys.argv[1] not in PLACES:
        sys.exit(f"usage: places.py NAME  (one of: {', '.join(PLACES)})")
    print(PLACES[sys.argv[1]].decode())
