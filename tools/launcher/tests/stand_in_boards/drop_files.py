"""The drop files the stand-in boards write, in the shapes the live boards wrote them.

Each format is a list of lines: the caller's values on the lines the board puts them, and
values of our own on the others (a board's modem speed, paths, time left), so that a door or
a launcher reading these files meets the same line count, the same place for each value and
the same line ends as on the board. write() puts one on disk with the board's line ends.
FIELDS says on which line (1-based) each caller value stands, for the shape test.
"""
import os

# The lines of each format that hold the caller's values, as the boards wrote them.
FIELDS = {
    "chain": {"number": 1, "alias": 2, "real": 3, "ansi": 14},
    "door_sys": {"real": 10, "ansi": 20, "number": 26, "alias": 36},
    "door32": {"number": 5, "real": 6, "alias": 7, "ansi": 10},
}


def chain_txt(caller, lines, node_dir="/bbs/temp"):
    """CHAIN.TXT: user number, alias, real name, then WWIV's own lines, line 14 the ANSI flag."""
    rest = ["", "42", "M", "0", "Never.", "80", "25", "10", "0", "0",
            "1" if caller.ansi else "0", "1", "3600", "/bbs/gfiles", node_dir, "NOLOG",
            "38400", "1", "Stand-in BBS", "Sysop", "0", "0", "0", "0", "0", "0", "8N1",
            "38400", "0", "N", "N", "N", "0", "0"]
    return [str(caller.number), caller.alias, caller.real] + rest[:lines - 3]


def door_sys(caller, node, real_line=None, alias_line=None):
    """DOOR.SYS, 52 lines: line 10 the real name (or what the board puts there), 20 the
    graphics mode, 26 the user number, 36 the alias (or the board's chat handle)."""
    lines = ["COM1:", "38400", "8", str(node), "38400", "Y", "Y", "Y", "Y",
             caller.real if real_line is None else real_line, "Springfield", "555-0101",
             "555-0101", "SECRET", "10", "1", "01/05/27", "3600", "60",
             "GR" if caller.ansi else "NG", "24", "N", "", "0", "01/01/70", str(caller.number),
             "Z", "0", "0", "0", "0", "01/01/70", "/bbs/data/", "/bbs/gfiles/", "Sysop",
             caller.alias if alias_line is None else alias_line, "00:00", "Y", "N", "Y", "7", "0", "01/01/70", "00:00", "00:00",
             "32768", "0", "0", "0", "", "0", "0"]
    assert len(lines) == 52
    return lines


def door32_sys(caller, node, board="Stand-in BBS 1.0"):
    """door32.sys, 11 lines: 5 user number, 6 real name, 7 alias, 10 emulation, 11 node."""
    return ["0", "0", "38400", board, str(caller.number), caller.real, caller.alias, "10",
            "60", "1" if caller.ansi else "0", str(node)]


def dorinfo(caller, first, last, lines=12):
    """DORINFOn.DEF: lines 7 and 8 the first and last name as the board fills them, line 10
    the graphics (1 ANSI, 0 TTY); 12 lines, or 13 with the board's extra one."""
    rows = ["Stand-in BBS", "Sysop", "", "COM1", "38400 BAUD,N,8,1", "0", first, last,
            "Springfield", "1" if caller.ansi else "0", "10", "60", "-1"]
    return rows[:lines]


def write(path, lines, end="\n", ends=None):
    """Writes `lines` with `end` after each (`ends` maps a line number to another end), in
    CP437 as the boards write their files."""
    ends = ends or {}
    text = "".join(line + ends.get(number, end) for number, line in enumerate(lines, 1))
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(text.encode("cp437"))
