"""Synchronet on Linux, as a stand-in: online programs that are native executables with I/O
"Standard". A program's command line, `%n` the node directory (ending in `/`) and `%#` the
node number, is split on spaces and execvp'ed from the ctrl directory on a forkpty terminal,
read each turn after a waitpid(WNOHANG), a 1 ms poll and a 4 KiB read (board_loops.c,
`synchronet`). "Program Uses WWIV Color Codes" turns heart codes into Synchronet's own ANSI
colours for an ANSI caller and drops them for any other. The drop file is written in the node
directory just before the program starts, LF only, lines 1-6 of CHAIN.TXT in capitals, and
never deleted: the node directory keeps every file any program there was given. With "Pause
After Execution" `[Hit a key]` follows the program; 0.5 s after the program Synchronet clears
the screen and redraws the program list.
"""
import os
import re
import time
from dataclasses import dataclass

import drop_files
from board import CLEAR, Board, environment
from readme import command_line, launched, without_pause

MENU_PROMPT = b"Which or Q to quit: "
PAUSE_PROMPT = b"[Hit a key]"
REDRAW_AFTER = 0.5
# wwiv_expand's table for heart codes 0-9.
COLOURS = [b"0", b"0;1;36", b"0;1;33", b"0;35", b"0;1;37;44", b"0;32", b"0;5;31", b"0;1;34",
           b"0;34", b"0;36"]


@dataclass
class Program:
    command: str
    pause: bool  # "Pause After Execution"
    drop: str = "chain"  # "BBS Drop File Type": chain, door32, door, dorinfo or none


class Synchronet(Board):
    name, loop, quit = "synchronet", "synchronet", b"Q"

    def __init__(self, home, tools):
        super().__init__(home, tools)
        readme = launched(command_line("Synchronet"), self.launcher)
        plain = without_pause(readme)
        self.items = {
            "1": Program(plain, pause=True),  # the board's pause
            "2": Program(readme, pause=False),  # the README's: the launcher's pause
            "3": Program(plain, pause=False),  # no pause at all
            "4": Program(readme, pause=True, drop="none"),
            "5": Program(readme, pause=False, drop="none"),
            "6": Program(plain, pause=False, drop="door32"),
        }
        self.ctrl = os.path.join(home, "ctrl")
        os.makedirs(self.ctrl, exist_ok=True)
        self.hearts = {}  # a heart code cut between two reads, by node

    @staticmethod
    def door_dir(home, node):
        """Where the door runs and writes its page."""
        return os.path.join(home, f"node{node}") + "/"


    def write_drop_files(self, session, item):
        caller, node, place = session.caller, session.node, self.here(session)
        if item.drop == "chain":
            lines = drop_files.chain_txt(caller, 30, place)
            lines[:6] = [line.upper() for line in lines[:6]]
            drop_files.write(place + "CHAIN.TXT", lines)
        elif item.drop == "door32":
            drop_files.write(place + "DOOR32.SYS", drop_files.door32_sys(
                caller, node, "Synchronet BBS for Linux  Version 3.20"))
        elif item.drop == "door":
            drop_files.write(place + "DOOR.SYS",
                             drop_files.door_sys(caller, node, real_line=caller.alias,
                                                   alias_line=caller.alias[:8]))
        elif item.drop == "dorinfo":
            first, _, last = caller.alias.upper().partition(" ")
            drop_files.write(place + "DORINFO1.DEF", drop_files.dorinfo(caller, first, last))
        os.makedirs(place, exist_ok=True)

    def start(self, session, item):
        place = self.here(session)
        words = item.command.replace("%n", place).replace("%#", str(session.node)).split(" ")
        return self.ctrl, [w for w in words if w], environment(SBBSNODE=place)

    def shown(self, session, data):
        data = self.hearts.pop(session.node, b"") + data
        if data.endswith(b"\x03"):
            self.hearts[session.node], data = data[-1:], data[:-1]
        ansi = session.caller.ansi
        return re.sub(rb"\x03([0-9])",
                      lambda m: b"\x1b[" + COLOURS[int(m[1])] + b"m" if ansi else b"", data)

    def after_door(self, session, item, ended):
        if item.pause:
            session.write(b"\r\n" + PAUSE_PROMPT)
            session.key()
            session.write(b"\r" + b" " * len(PAUSE_PROMPT) + b"\r")
        time.sleep(max(0.0, ended + REDRAW_AFTER - time.monotonic()))
        self.menu(session)

    def menu(self, session):
        session.write(CLEAR + b"Online Programs\r\n\r\n"
                      b"  1 Rumorax Trash\r\n  2 Rumorax Trash (launcher's pause)\r\n"
                      b"  3 Rumorax Trash (no pause)\r\n  4 Rumorax Trash (no drop file)\r\n"
                      b"  5 Rumorax Trash (no drop file, launcher's pause)\r\n"
                      b"  6 Rumorax Trash (DOOR32.SYS)\r\n\r\n" + MENU_PROMPT)
