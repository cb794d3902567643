"""What every stand-in board does alike: listen on 127.0.0.1 at a port of the system's choice
(printed on standard output), take each caller on the lowest free node, log the caller in, show
the board's menu and act on its keys; for a door, write the board's drop files afresh, start
the door through that board's output loop (board_loops.c, in C, since its timing is what loses
a page), copy the loop's output to the caller and the caller's keys to the loop, and then do
what the board does after a door. What differs from board to board is in its own module (wwiv,
synchronet, mystic, enigma, talisman), a subclass of Board.

The log-in is the stand-ins' own: a cursor-position query, answered only by an ANSI terminal
(as Mystic and Synchronet detect ANSI), then "Name: " and an alias from users.py.
"""
import os
import select
import socket
import subprocess
import sys
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..",
                                "..", "tests", "support"))
from processes import become_subreaper, kill_everything  # noqa: E402
from readme import NotInReadme  # noqa: E402
from users import USERS  # noqa: E402

CLEAR = b"\x1b[2J\x1b[H"
KEY_WAIT = 60  # seconds a board waits for a caller's key before it hangs up
ANSI_REPLY_WAIT = 0.3


def environment(**extra):
    """A board's environment for a door: none of the boards sets COMSPEC on Unix, so one left
    in ours must not reach the door."""
    found = {k: v for k, v in os.environ.items() if k != "COMSPEC"}
    found.update(extra)
    return found


class HungUp(Exception):
    pass


class Session:
    """One caller's connection: what was read but not yet used, and the node."""

    def __init__(self, conn, node):
        self.conn, self.node, self.pending = conn, node, bytearray()
        self.caller = None

    def write(self, data):
        self.conn.sendall(data)

    def fill(self, seconds):
        ready, _, _ = select.select([self.conn], [], [], seconds)
        if not ready:
            return False
        data = self.conn.recv(4096)
        if not data:
            raise HungUp()
        self.pending += data
        return True

    def key(self, seconds=KEY_WAIT):
        """The caller's next key; HungUp when none comes in `seconds`."""
        if not self.pending and not self.fill(seconds):
            raise HungUp()
        key = bytes(self.pending[:1])
        del self.pending[:1]
        return key

    def line(self):
        text = bytearray()
        while (key := self.key()) not in (b"\r", b"\n"):
            text += key
        return text.decode("cp437")

    def discard(self):
        self.pending.clear()


class Board:
    """A board's menu of doors (`items`, by key) and its habits; the subclasses fill them in."""

    name = loop = None
    quit = b"G"
    items = {}

    def __init__(self, home, tools):
        self.home, self.launcher, self.door, self.loops = (
            home, tools["launcher"], tools["door"], tools["loops"])
        self.log = os.path.join(home, f"{self.name}.log")  # the loop's and so the door's errors

    # What a subclass provides.
    @staticmethod
    def door_dir(home, node):
        """Where the door runs and writes its page."""
        raise NotImplementedError

    def write_drop_files(self, session, item):
        raise NotImplementedError

    def start(self, session, item):
        """Where and how the door starts: (directory, the loop's command words, environment)."""
        raise NotImplementedError

    def menu(self, session):
        raise NotImplementedError

    def after_door(self, session, item, ended):
        self.menu(session)

    def shown(self, session, data):
        """What the caller gets of the loop's output."""
        return data

    def door_ended(self, session, item):
        """What the board does the moment the door's loop returns, before anything is shown."""

    # What every board does.
    def here(self, session):
        return self.door_dir(self.home, session.node)

    def log_in(self, session):
        session.write(CLEAR + f"Stand-in {self.name} board, Node {session.node}\r\n".encode())
        session.write(b"\x1b[6n")
        ansi = session.fill(ANSI_REPLY_WAIT) and session.pending.startswith(b"\x1b[")
        session.discard()
        while True:
            session.write(b"Name: ")
            name = session.line().strip().lower()
            if name in USERS:
                break
            session.write(b"\r\nNo such user.\r\n")
        caller = USERS[name]
        session.caller = caller if ansi else caller.without_ansi()
        session.write(b"\r\n")

    def run_door(self, session, item):
        self.write_drop_files(session, item)
        directory, words, environment = self.start(session, item)
        with open(self.log, "ab") as log:
            loop = subprocess.Popen([self.loops, "--keys", self.loop, directory, *words],
                                    stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=log,
                                    env=environment)
        try:
            self.relay(session, loop)
        finally:
            loop.stdin.close()
            loop.wait()
        self.door_ended(session, item)
        self.after_door(session, item, time.monotonic())

    def relay(self, session, loop):
        """The loop's output to the caller, the caller's keys to the loop, until the loop ends."""
        out = loop.stdout.fileno()
        if session.pending:
            loop.stdin.write(bytes(session.pending))
            loop.stdin.flush()
            session.discard()
        while True:
            ready, _, _ = select.select([out, session.conn], [], [], KEY_WAIT)
            if not ready:
                raise HungUp()
            if out in ready:
                data = os.read(out, 65536)
                if not data:
                    return
                session.write(self.shown(session, data))
            if session.conn in ready:
                keys = session.conn.recv(4096)
                if not keys:
                    loop.kill()
                    raise HungUp()
                try:
                    loop.stdin.write(keys)
                    loop.stdin.flush()
                except BrokenPipeError:
                    pass

    def call(self, session):
        self.log_in(session)
        self.menu(session)
        while (key := session.key().upper()) != self.quit:
            item = self.items.get(key.decode("cp437"))
            if item is not None:
                self.run_door(session, item)
        session.write(b"\r\nGoodbye.\r\n")


def serve(board, lifetime):
    """Takes callers until `lifetime` seconds have passed, each in a thread on its node."""
    listener = socket.socket()
    listener.bind(("127.0.0.1", 0))
    listener.listen(8)
    print(listener.getsockname()[1], flush=True)
    busy, lock = set(), threading.Lock()

    def one(conn):
        with lock:
            node = min(set(range(1, len(busy) + 2)) - busy)
            busy.add(node)
        try:
            board.call(Session(conn, node))
        except (HungUp, OSError):
            pass
        finally:
            conn.close()
            with lock:
                busy.discard(node)

    until = time.monotonic() + lifetime
    while (left := until - time.monotonic()) > 0:
        if select.select([listener], [], [], left)[0]:
            threading.Thread(target=one, args=(listener.accept()[0],), daemon=True).start()


def main(boards):
    """stand_in.py BOARD HOME LAUNCHER DOOR LOOPS [LIFETIME]: one board until killed, or for
    LIFETIME seconds (120 by default); everything it started ends with it. A set-up README.md
    does not give is one line, "error: " and what is missing, where the port would be."""
    name, home, launcher, door, loops = sys.argv[1:6]
    lifetime = float(sys.argv[6]) if len(sys.argv) > 6 else 120
    become_subreaper()
    import signal
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(0))
    try:
        board = boards[name](home, dict(launcher=launcher, door=door, loops=loops))
    except NotInReadme as missing:
        print(f"error: {missing}", flush=True)
        sys.exit(1)
    try:
        serve(board, lifetime)
    finally:
        kill_everything()
