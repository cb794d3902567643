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
import select
import socket
import sys
import threading
import time
from dataclasses import dataclass, field

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from received_page import TELNET_OR_ESCAPE, Failed, check_page, without_telnet  # noqa: E402
from screen import CallerScreen  # noqa: E402

BANNER = re.compile(rb"Mystic BBS v[^\r\n]* Node (\d+)")
NAME_PROMPT = b"Enter your user name: "
PASSWORD_PROMPT = b"Enter your password: "
MENU_PROMPT = b"Command: "  # the footer of the suite's menu
# What may come first after the door: the launcher's own pause (--pause), Mystic's pause
# (theme prompt 22, shown by `GD` of a file holding |PA), or the menu, when nothing pauses.
LAUNCHER_PAUSE = b"Hit any key to return to system"
MYSTIC_PAUSE = b" Pause "
AFTER_DOOR = [LAUNCHER_PAUSE, MYSTIC_PAUSE, MENU_PROMPT]
# Mystic throws away what was typed just before it waits (MenuGetKey, PauseScreen), so a key
# goes only once the output has been quiet this long.
QUIET = 0.3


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


class Session:
    """The caller's end of the telnet connection: every byte received, and a read position in
    the text (telnet commands and escape sequences removed)."""

    def __init__(self, port, ansi, deadline):
        self.sock = socket.create_connection(("::1", port), timeout=10)
        self.ansi, self.deadline = ansi, deadline
        self.raw = bytearray()
        self.mark = 0
        self.queries = 0
        self.closed = False

    def text(self):
        return TELNET_OR_ESCAPE.sub(b"", bytes(self.raw))

    def receive(self, seconds):
        """Reads what arrives within `seconds`; returns whether anything did."""
        ready, _, _ = select.select([self.sock], [], [], max(0.0, seconds))
        if not ready:
            return False
        data = self.sock.recv(65536)
        self.closed = not data
        self.raw += data
        while self.ansi and self.raw.count(b"\x1b[6n") > self.queries:
            self.sock.sendall(b"\x1b[25;80R")  # where an 80x25 ANSI terminal's cursor is
            self.queries += 1
        return bool(data)

    def left(self, what):
        now = time.monotonic()
        if now >= self.deadline:
            raise Failed(f"timed out waiting for {what}")
        return self.deadline - now

    def expect(self, *wanted, what):
        """Reads until the text shows one of `wanted` after the read position; returns it."""
        while True:
            text = self.text()
            found = [(text.find(w, self.mark), w) for w in wanted if text.find(w, self.mark) >= 0]
            if found:
                at, which = min(found)
                self.mark = at + len(which)
                return which
            if self.closed:
                raise Failed(f"connection closed while waiting for {what}")
            self.receive(self.left(what))

    def settle(self, what):
        """Reads until nothing has arrived for QUIET seconds."""
        while self.receive(min(QUIET, self.left(what))):
            pass

    def answer(self, prompt, keys, what):
        self.expect(prompt, what=what)
        self.settle(what)
        self.sock.sendall(keys)

    def hang_up_wait(self):
        while not self.closed:
            self.receive(self.left("the board to hang up after log-off"))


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
    session.sock.sendall(key.encode())
    outcome.after_door = session.expect(*AFTER_DOOR, what="the prompt after the door")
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
        session.sock.sendall(b" ")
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
        session.sock.sendall(b"G")  # at the menu, quiet: run_door waited for both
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
            with open(log, "wb") as f:
                f.write(session.raw)
    return outcome
