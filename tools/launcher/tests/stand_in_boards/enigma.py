"""ENiGMA½ on Linux, as a stand-in: menu entries of its `abracadabra` module with `io: stdio`.
Before the door it writes the entry's drop file, DOOR.SYS (52 lines), door32.sys (11) or
DORINFO1.DEF (13), all CR LF, into `<drop>/node<N>/`; it starts `cmd` in cmd's own directory
with the entry's args (`{dropFilePath}`, `{dropFileDir}`, `{node}` filled in) on a node-pty
terminal of the caller's window size, cooked, with TERM=xterm; it reads until the door has
exited and then 200 ms more at most, and destroys the terminal (board_loops.c, `enigma`).
Then it deletes the drop file and goes straight back to its menu, which clears the screen.
"""
import json
import os
import re
from dataclasses import dataclass

import drop_files
from board import CLEAR, Board, environment
from readme import INSTALLED, NotInReadme, block, command_line

MENU_PROMPT = b"cmd: "
FILES = {"DOOR": "DOOR.SYS", "DOOR32": "door32.sys", "DORINFO": "DORINFO1.DEF"}


@dataclass
class Entry:
    args: list
    drop: str = "DOOR"  # dropFileType: DOOR, DOOR32, DORINFO or none


def readme_entry():
    """The README's menu entry: its args and dropFileType, its cmd and args the table's command
    line."""
    entry, command = block("ENiGMA½", "hjson"), command_line("ENiGMA½")
    fields = dict(re.findall(r"^\s*(cmd|args|dropFileType):\s*(.+?)\s*$", entry, re.M))
    if set(fields) != {"cmd", "args", "dropFileType"}:
        raise NotInReadme("README.md's ENiGMA½ entry lacks cmd, args or dropFileType")
    args = json.loads(fields["args"])
    if fields["cmd"] != INSTALLED or " ".join([fields["cmd"], *args]) != command:
        raise NotInReadme(f"README.md's ENiGMA½ entry does not run the table's command line "
                          f"({command})")
    return args, fields["dropFileType"]


class Enigma(Board):
    name, loop = "enigma", "enigma"

    def __init__(self, home, tools):
        super().__init__(home, tools)
        args, drop = readme_entry()
        self.items = {"D": Entry(args, drop),  # the README's entry
                      "3": Entry(args, drop="DOOR32"),
                      "L": Entry([arg for arg in args if arg != "--pause"]),
                      "N": Entry(["--board", "enigma", "--pause", "{dropFileDir}"], drop="none")}

    @staticmethod
    def door_dir(home, node):
        """Where the door runs and writes its page."""
        return os.path.join(home, "drop", f"node{node}")


    def drop_path(self, session, item):
        return os.path.join(self.here(session), FILES.get(item.drop, ""))

    def write_drop_files(self, session, item):
        caller, node, path = session.caller, session.node, self.drop_path(session, item)
        os.makedirs(self.here(session), exist_ok=True)
        first = caller.alias.split(" ")[0]
        lines = {"DOOR": lambda: drop_files.door_sys(caller, node),
                 "DOOR32": lambda: drop_files.door32_sys(caller, node, "ENiGMA 0.0.14"),
                 "DORINFO": lambda: drop_files.dorinfo(caller, first, first, lines=13)}
        if item.drop in lines:
            drop_files.write(path, lines[item.drop](), end="\r\n")

    def start(self, session, item):
        values = {"{dropFilePath}": self.drop_path(session, item),
                  "{dropFileDir}": self.here(session), "{node}": str(session.node)}
        args = [values.get(arg, arg) for arg in item.args]
        return os.path.dirname(self.launcher), [self.launcher, *args], environment(TERM="xterm")

    def door_ended(self, session, item):
        if item.drop in FILES:
            os.unlink(self.drop_path(session, item))

    def menu(self, session):
        session.write(CLEAR + b"MAIN MENU\r\n\r\n (D) Rumorax Trash, DOOR.SYS\r\n"
                      b" (3) Rumorax Trash, door32.sys\r\n (L) Rumorax Trash, no pause\r\n"
                      b" (N) Rumorax Trash, no drop file\r\n (G) Goodbye\r\n\r\n" + MENU_PROMPT)
