"""WWIV 5 on Linux, as a stand-in: chains with exec mode STDIO launched from the node's temp
directory (`e/<node>/temp`), where WWIV writes chain.txt (37 lines, LF but for line 20's
CR LF), door.sys, door32.sys (LF) and dorinfo1.def (CR LF). The chain's Filename, its % codes
expanded, goes to `/bin/bash -c` on a forkpty terminal read one byte at a time after a
waitpid(WNOHANG), stopping once the chain has exited (board_loops.c, `wwiv`); WWIV's
non-binary pump turns each LF into CR LF. The moment the chain returns WWIV clears the screen
for its chain list, unless the chain's "Pause after" is set: then `More? [Y/n/c]` comes first.
"""
import os
from dataclasses import dataclass

import drop_files
from board import CLEAR, Board, environment
from readme import command_line, launched, without_pause

MENU_PROMPT = b"Which Chain (1-4, Q=Quit, ?=List): "
PAUSE_PROMPT = b"More? [Y/n/c]"


@dataclass
class Chain:
    filename: str
    pause: bool = False  # "Pause after"


class Wwiv(Board):
    name, loop, quit = "wwiv", "wwiv", b"Q"

    def __init__(self, home, tools):
        super().__init__(home, tools)
        readme = launched(command_line("WWIV 5"), self.launcher)
        self.items = {"1": Chain(readme),  # the README's chain
                      "2": Chain(without_pause(readme)),  # no pause at all
                      "3": Chain(without_pause(readme), pause=True),  # WWIV's own pause
                      "4": Chain(self.door)}  # the door on WWIV's chain.txt itself

    @staticmethod
    def door_dir(home, node):
        """Where the door runs and writes its page."""
        return os.path.join(home, "e", str(node), "temp")


    def write_drop_files(self, session, item):
        caller, temp, node = session.caller, self.here(session), session.node
        drop_files.write(os.path.join(temp, "chain.txt"),
                         drop_files.chain_txt(caller, 37, temp), ends={20: "\r\n"})
        drop_files.write(os.path.join(temp, "door.sys"), drop_files.door_sys(caller, node))
        drop_files.write(os.path.join(temp, "door32.sys"),
                         drop_files.door32_sys(caller, node, "WWIV 5.9.0"))
        drop_files.write(os.path.join(temp, "dorinfo1.def"),
                         drop_files.dorinfo(caller, caller.alias.upper(), ""), end="\r\n")

    def start(self, session, item):
        temp = self.here(session)
        codes = {"%I": temp, "%C": os.path.join(temp, "chain.txt"), "%N": str(session.node)}
        command = item.filename
        for code, value in codes.items():
            command = command.replace(code, value)
        return temp, [command], environment()

    def shown(self, session, data):
        return data.replace(b"\n", b"\r\n")

    def after_door(self, session, item, ended):
        if item.pause:
            session.write(b"\r\n" + PAUSE_PROMPT)
            session.key()
        self.menu(session)

    def menu(self, session):
        session.write(CLEAR + b"Online Programs\r\n\r\n"
                      b" 1. Rumorax Trash\r\n 2. Rumorax Trash (no pause)\r\n"
                      b" 3. Rumorax Trash (Pause after)\r\n 4. Rumorax Trash (the door alone)\r\n"
                      b"\r\n" + MENU_PROMPT)

