"""Talisman on Linux, as a stand-in: `RUNDOOR` menu items whose data is one program, run by
execvp in Talisman's own directory with the node number as its only argument, on an openpty
terminal raw on both ends, read 256 bytes at a time until SIGCHLD, Talisman never closing its
own copy of the terminal; the door's standard error is Talisman's log, not the caller's
(board_loops.c, `talisman`). Before the door it writes chain.txt (32 lines), door.sys and
door32.sys, CR LF, into `<temp path>/<node>/`, chain.txt's line 14 always 1. The programs are
the README's two-line script (its Linux block) and variants of it. What Talisman shows after a
door was not seen on a live board: here it draws its menu again from a cleared screen, as a
menu of ANSI art does.
"""
import os
import re
import stat
from dataclasses import dataclass, replace

import drop_files
from board import CLEAR, Board, environment
from readme import NotInReadme, block, command_line, launched, without_pause

MENU_PROMPT = b"Your choice: "


@dataclass
class RunDoor:
    program: str


class Talisman(Board):
    name, loop = "talisman", "talisman"

    def __init__(self, home, tools):
        super().__init__(home, tools)
        readme = self.readme_script()
        self.items = {
            "R": RunDoor(self.script("rumorax", readme)),  # the README's
            "U": RunDoor(self.script("rumorax-no-pause", without_pause(readme))),
            "W": RunDoor(self.script("rumorax-wrong-temp",
                                     re.sub(r"--temp \S+", "--temp /nonexistent/temp", readme))),
        }

    def readme_script(self):
        """The README's script, which must run the table's command line."""
        script, command = block("Talisman", "sh"), command_line("Talisman")
        if f"exec {command}\n" not in script:
            raise NotInReadme(f"README.md's Talisman script does not exec the table's "
                              f"command line ({command})")
        return launched(script, self.launcher)

    def script(self, name, text):
        path = os.path.join(self.home, "doors", name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w") as f:
            f.write(text)
        os.chmod(path, os.stat(path).st_mode | stat.S_IXUSR)
        return path

    @staticmethod
    def door_dir(home, node):
        """Where the door runs and writes its page."""
        return os.path.join(home, "temp", str(node))

    def write_drop_files(self, session, item):
        place = self.here(session)
        caller, node = replace(session.caller, ansi=True), session.node
        drop_files.write(os.path.join(place, "chain.txt"),
                         drop_files.chain_txt(caller, 32, place), end="\r\n")
        drop_files.write(os.path.join(place, "door.sys"), drop_files.door_sys(caller, node),
                         end="\r\n")
        drop_files.write(os.path.join(place, "door32.sys"),
                         drop_files.door32_sys(caller, node, "Talisman v0.0"), end="\r\n")

    def start(self, session, item):
        return self.home, [item.program, str(session.node)], environment()

    def menu(self, session):
        session.write(CLEAR + b"Main Menu\r\n\r\n [R] Rumorax Trash\r\n"
                      b" [U] Rumorax Trash, no pause\r\n [W] Rumorax Trash, wrong temp path\r\n"
                      b" [G] Goodbye\r\n\r\n" + MENU_PROMPT)
