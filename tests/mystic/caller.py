"""One scripted caller of a scratch Mystic 1.10, over telnet to its MIS on ::1.

It logs in, presses the menu key of a door item, and at the moment the board next waits for a
key (the first prompt after the door it would answer, once the output has gone quiet) judges
what it received: the whole page, line by line against RUMORAX.MSG in the node's temp
directory, in WWIV's colours for a caller with ANSI and with none for one without, no 03h
byte, the real name, line 14 of CHAIN.TXT as the caller's terminal; and the screen check, the
page whole on an emulated 80x25 screen. Then it answers that prompt and logs off.

A caller with ANSI answers Mystic's ESC[6n as an ANSI terminal does; one without never does,
so Mystic's detection (about 6 s) records it as ASCII.
"""
import os
import re
import socket
import sys
import threading
import time
from dataclasses import dataclass, field

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from received_page import Failed, check_page, without_telnet  # noqa: E402
from screen import CallerScreen  # noqa: E402
from telnet_session import TelnetSession  # noqa: E402

BANNER = re.compile(rb"Mystic BBS v[^\r\n]* Node (\d+)")
NAME_PROMPT = b"Enter your user name: "
PASSWORD_PROMPT = b"Enter your password: "
MENU_PROMPT = b"Command: "  # the footer of the suite's menu
# What may come first after the door: the launcher's own pause (--pause), Mystic's pause
# (theme prompt 22, shown by `GD` of a file holding |PA), or the menu, when nothing pauses.
LAUNCHER_PAUSE = b"Hit any key to return to system"
MYSTIC_PAUSE = b" Pause "
AFTER_DOOR = [LAUNCHER_PAUSE, MYSTIC_PAUSE, MENU_PROMPT]


@dataclass
class Caller:
    handle: str
    password: str
    real_name: str
    ansi: bool = True


@dataclass
class Outcome:
    """What one call found; `problem` is None when the bytes were right, and `screen` is the
    screen check's finding (None: the page whole on screen)."""
    caller: Caller
    node: int = 0
    problem: str = None
    screen: str = None
    after_door: bytes = b""
    received: int = 0
    key_sent: float = 0.0
    door_done: float = 0.0
    rows: list = field(default_factory=list)


class Session(TelnetSession):
    """The caller's end of the telnet connection to MIS, a terminal with ANSI or without."""

    def __init__(self, port, ansi, deadline):
        super().__init__(socket.create_connection(("::1", port), timeout=10), deadline)
        self.ansi = ansi

    def respond(self):
        """Only a terminal with ANSI answers ESC[6n; Mystic takes silence for ASCII."""
        if self.ansi:
            super().respond()

    def answer(self, prompt, keys, what):
        """Sends `keys` at `prompt` once the output has gone quiet: Mystic throws away what
        was typed just before it waits (MenuGetKey, PauseScreen)."""
        self.expect(prompt, what=what)
        self.settle(what)
        self.send(keys)


def node_file(bbs, node, name):
    try:
        with open(os.path.join(bbs, f"temp{node}", name), "rb") as f:
            return f.read()
    except FileNotFoundError:
        return None


def ansi_flag(chain):
    """Line 14 of CHAIN.TXT, the caller's ANSI flag, whatever its line ends."""
    if chain is None:
        raise Failed("no CHAIN.TXT in the node's temp directory")
    lines = re.split(rb"\r?\n", chain)
    return lines[13].decode(errors="replace") if len(lines) > 13 else None


def log_in(session, caller):
    """Logs in; returns the node number from Mystic's banner."""
    session.answer(NAME_PROMPT, caller.handle.encode() + b"\r", "the name prompt")
    banner = BANNER.search(session.text())
    if banner is None:
        raise Failed("no node number in Mystic's banner")
    session.answer(PASSWORD_PROMPT, caller.password.encode() + b"\r", "the password prompt")
    session.expect(MENU_PROMPT, what="the menu")
    session.settle("the menu")
    return int(banner[1])


def run_door(session, key, outcome, bbs, together):
    """Presses the door's key (once the other caller of the round is at its menu too) and
    judges the screen when the board next waits for a key; returns the page and drop file."""
    if together is not None:
        together.wait(timeout=session.left("the other caller at its menu"))
    start = len(session.raw)
    outcome.key_sent = time.monotonic()
    session.send(key.encode())
    outcome.after_door = session.expect(AFTER_DOOR, what="the prompt after the door")
    session.settle("the prompt after the door")
    outcome.door_done = time.monotonic()
    page = node_file(bbs, outcome.node, "RUMORAX.MSG")
    chain = node_file(bbs, outcome.node, "CHAIN.TXT")
    screen = CallerScreen()
    screen.feed(bytes(session.raw))
    outcome.screen = screen.page_problem(page) if page is not None else "no page to look for"
    outcome.rows = screen.rows()
    outcome.received = len(session.raw) - start
    if outcome.after_door != MENU_PROMPT:
        session.send(b" ")
        session.expect(MENU_PROMPT, what="the menu after the pause")
        session.settle("the menu after the pause")
    return bytes(session.raw[start:]), page, chain


def check(outcome, received, page, chain, dates):
    caller = outcome.caller
    if b"\x03" in without_telnet(received):
        raise Failed("a 03h byte reached the caller")
    check_page(without_telnet(received), page, caller.real_name, dates, colours=caller.ansi)
    flag = ansi_flag(chain)
    if flag != ("1" if caller.ansi else "0"):
        raise Failed(f"line 14 of CHAIN.TXT is {flag!r} for a caller "
                     f"{'with' if caller.ansi else 'without'} ANSI")


def call(port, bbs, caller, key, log, timeout=60, together=None):
    """One session from connection to hang-up; every byte received goes to `log`."""
    outcome = Outcome(caller)
    dates = [time.strftime("%m-%d-%Y")]
    session = None
    try:
        session = Session(port, caller.ansi, time.monotonic() + timeout)
        outcome.node = log_in(session, caller)
        received, page, chain = run_door(session, key, outcome, bbs, together)
        session.send(b"G")  # at the menu, quiet: run_door waited for both
        session.hang_up_wait()
        dates.append(time.strftime("%m-%d-%Y"))
        check(outcome, received, page, chain, dates)
    except (Failed, OSError) as failure:
        outcome.problem = str(failure) or type(failure).__name__
        if together is not None:
            together.abort()  # the other caller of the round stops waiting for this one
    except threading.BrokenBarrierError:
        outcome.problem = "the other caller of the round never reached its menu"
    finally:
        if session is not None:
            session.sock.close()
            session.save(log)
    return outcome
