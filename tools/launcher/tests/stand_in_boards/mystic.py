"""Mystic 1.10 on Linux, as a stand-in: menu items of command `DC` (a CHAIN.TXT door) whose
data, `%P` the node's temp path `<mystic>/temp<node>/` (upper case only: `%p` is nothing) and
`%3` the node number, runs through `/bin/sh -c` in Mystic's own directory on the session's
terminal, read to its end, so nothing is lost (board_loops.c, `mystic`). CHAIN.TXT is 30
lines, LF, or CR LF when the data holds `/DOS`, which Mystic cuts out of it. An item may
pause after the door with a second command, `GD` of a file holding `|PA`. Right after the
door Mystic repaints its menu from its own model of the screen, which never saw the page
scroll: the menu goes back on the rows it had, over whatever the page left there.
"""
import os
import re
from dataclasses import dataclass

import drop_files
from board import Board, environment
from readme import NotInReadme, command_line, launched, without_pause

MENU_PROMPT = b"Command: "
PAUSE_PROMPT = b" Pause "
BANNER = [b"Mystic BBS v1.10 (Linux/64) Node %d", b"Copyright (C) 1997-2015 By James Coyle",
          b"", b"Detecting terminal emulation: done", b""]
MENU = [b"Rumorax test menu", b"", b"(R) Rumorax Trash", b"(U) Rumorax Trash, no pause",
        b"(M) Rumorax Trash, Mystic's pause", b"(P) Rumorax Trash, %p", b"(G) Goodbye"]


@dataclass
class DoorItem:
    data: str
    pause_after: bool = False  # a second command, GD of a file holding |PA


class Mystic(Board):
    name, loop = "mystic", "mystic"

    def __init__(self, home, tools):
        super().__init__(home, tools)
        readme = launched(command_line("Mystic"), self.launcher)
        if "%P" not in readme:
            raise NotInReadme(f"README.md's Mystic command line has no %P: {readme}")
        self.items = {"R": DoorItem(readme),  # the README's item
                      "U": DoorItem(without_pause(readme)),
                      "M": DoorItem(without_pause(readme), pause_after=True),
                      "P": DoorItem(readme.replace("%P", "%p"))}
        self.menu_top = {}  # the row Mystic drew its menu on, by node

    @staticmethod
    def door_dir(home, node):
        """Where the door runs and writes its page."""
        return os.path.join(home, f"temp{node}") + "/"


    def data(self, item):
        """The data as Mystic runs it, and whether it asked for CR LF (`/DOS` anywhere)."""
        found = re.search(r"/dos", item.data, re.I)
        if found is None:
            return item.data, False
        return item.data[:found.start()] + item.data[found.end():], True

    def write_drop_files(self, session, item):
        crlf = self.data(item)[1]
        drop_files.write(self.here(session) + "CHAIN.TXT",
                         drop_files.chain_txt(session.caller, 30, self.here(session)),
                         end="\r\n" if crlf else "\n")

    def start(self, session, item):
        command = self.data(item)[0].replace("%P", self.here(session)).replace("%p", "")
        return self.home, [command.replace("%3", str(session.node))], environment()

    def log_in(self, session):
        super().log_in(session)
        session.write(b"\r\n".join(BANNER).replace(b"%d", b"%d" % session.node) + b"\r\n")
        # Rows on the screen so far: the stand-in's greeting, the name, and the banner.
        self.menu_top[session.node] = 2 + len(BANNER) + 1

    def after_door(self, session, item, ended):
        if item.pause_after:
            session.write(b"\r\n" + PAUSE_PROMPT)
            session.key()
        self.repaint(session)

    def menu(self, session):
        session.write(b"\r\n".join(MENU) + b"\r\n" + MENU_PROMPT)

    def repaint(self, session):
        top = self.menu_top[session.node]
        for row, text in enumerate(MENU + [MENU_PROMPT], top):
            session.write(b"\x1b[%d;1H" % row + text + (b"\x1b[K" if text != MENU_PROMPT else b""))
