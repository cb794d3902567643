"""The stand-in boards' drop files against the files live boards wrote: for the same caller,
the same number of lines, the same line end on every line, and the caller's user number,
alias, real name and ANSI flag on the same lines. The captured files are read from
../shared/boards/captured beside the repository (they are other boards' output, never copied
in); without it the comparison is skipped, except under CI. Files no live board was captured
writing are held to the boards' README table of line counts and line ends."""
import os
import re
import tempfile
import unittest
from types import SimpleNamespace

import drop_files
from enigma import Enigma
from mystic import Mystic
from synchronet import Synchronet
from talisman import Talisman
from users import Caller
from wwiv import Wwiv

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "..")
CAPTURED = os.path.join(ROOT, "..", "shared", "boards", "captured")

# The captured callers, as the captured files' README gives them.
CARLA = Caller(2, "CALLER", "Carla Caller")
PETE = Caller(3, "PLAIN", "Pete Plain", ansi=False)
ANN = Caller(2, "Ann Other", "Annabel Other")
JOE = Caller(3, "second", "Joe Second")
DORINFO = {"real": 7, "ansi": 10}
FLAGS = {"chain": ("1", "0"), "door_sys": ("GR", "NG"), "door32": ("1", "0"),
         "dorinfo": ("1", "0")}

# board, menu item, caller, file the board writes, captured file, format, the real name's line
# text when the board puts something else there
CASES = [
    ("wwiv CALLER chain.txt", Wwiv, "1", CARLA, "chain.txt", "wwiv/CALLER/chain.txt", "chain"),
    ("wwiv PLAIN chain.txt", Wwiv, "1", PETE, "chain.txt", "wwiv/PLAIN/chain.txt", "chain"),
    ("wwiv door.sys", Wwiv, "1", CARLA, "door.sys", "wwiv/CALLER/door.sys", "door_sys"),
    ("wwiv door32.sys", Wwiv, "1", CARLA, "door32.sys", "wwiv/CALLER/door32.sys", "door32"),
    ("wwiv dorinfo1.def", Wwiv, "1", CARLA, "dorinfo1.def", "wwiv/CALLER/dorinfo1.def",
     "dorinfo"),
    ("synchronet DOOR32.SYS", Synchronet, "6", ANN, "DOOR32.SYS",
     "sbbs/door32-ann-DOOR32.SYS", "door32"),
    ("talisman chain.txt", Talisman, "R", JOE, "chain.txt", "talisman/chain.txt", "chain"),
    ("talisman door.sys", Talisman, "R", JOE, "door.sys", "talisman/door.sys", "door_sys"),
    ("talisman door32.sys", Talisman, "R", JOE, "door32.sys", "talisman/door32.sys", "door32"),
]
# The README's table: (board, item, file, lines, line end, the lines that end otherwise)
TABLE = [(Wwiv, "1", "chain.txt", 37, "\n", {20: "\r\n"}),
         (Synchronet, "1", "CHAIN.TXT", 30, "\n", {}),
         (Mystic, "R", "CHAIN.TXT", 30, "\n", {}),
         (Talisman, "R", "chain.txt", 32, "\r\n", {}),
         (Enigma, "D", "DOOR.SYS", 52, "\r\n", {}),
         (Enigma, "3", "door32.sys", 11, "\r\n", {}),
         ]


def lines_and_ends(data):
    return re.findall(r"([^\r\n]*)(\r\n|\n|\r)", data.decode("cp437"))


def written(board_class, key, caller, name):
    """The file `name` as the stand-in writes it for `caller` running menu item `key`."""
    with tempfile.TemporaryDirectory() as home:
        board = board_class(home, dict(launcher="/usr/bin/rumorax-node", door="/usr/bin/rumorax",
                                       loops="/bin/false"))
        session = SimpleNamespace(node=1, caller=caller)
        board.write_drop_files(session, board.items[key])
        with open(os.path.join(board.here(session), name), "rb") as f:
            return f.read()


def expected_values(caller, form):
    if form == "dorinfo":
        return {}
    values = {"number": str(caller.number), "alias": caller.alias, "real": caller.real,
              "ansi": FLAGS[form][0 if caller.ansi else 1]}
    return {drop_files.FIELDS[form][field]: value for field, value in values.items()}


class AsLiveBoardsWroteThem(unittest.TestCase):
    def setUp(self):
        if not os.path.isdir(CAPTURED):
            message = f"no captured drop files at {os.path.normpath(CAPTURED)}"
            if os.environ.get("CI"):
                self.fail(message)
            self.skipTest(message)

    def test_each_file_has_the_captured_shape(self):
        for name, board, key, caller, ours, captured, form in CASES:
            with self.subTest(name):
                with open(os.path.join(CAPTURED, captured), "rb") as f:
                    theirs = lines_and_ends(f.read())
                mine = lines_and_ends(written(board, key, caller, ours))
                self.assertEqual(len(mine), len(theirs), "line count")
                self.assertEqual([end for _, end in mine], [end for _, end in theirs],
                                 "line ends")
                for line, value in expected_values(caller, form).items():
                    self.assertEqual(theirs[line - 1][0], value, f"captured line {line}")
                    self.assertEqual(mine[line - 1][0], value, f"line {line}")
                if form == "dorinfo":
                    self.assertEqual(mine[DORINFO["ansi"] - 1], theirs[DORINFO["ansi"] - 1])


class AsTheTableSays(unittest.TestCase):
    def test_line_counts_and_ends(self):
        for board, key, name, count, end, others in TABLE:
            with self.subTest(f"{board.name} {name}"):
                ends = [e for _, e in lines_and_ends(written(board, key, ANN, name))]
                self.assertEqual(ends, [others.get(n, end) for n in range(1, count + 1)])


if __name__ == "__main__":
    unittest.main()
