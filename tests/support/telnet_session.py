"""The caller's end of a call to a board: one socket, every byte it received, and a read position.

The board callers (tools/launcher/tests/stand_in_boards/) all read a board the same way: wait
until a prompt shows in the text after what was already read (telnet commands and escape
sequences taken out), within the call's deadline or a shorter bound, answering the terminal's
part on the way; wait until the board has gone quiet before a key it would throw away; wait for
the hang-up. TelnetSession is that, once. A board's own habits go in a subclass: respond() for
what the terminal answers (by default the cursor-position query ESC[6n, as an 80x25 ANSI
terminal), and an `on_the_way` callable given to expect() for a board's own prompts met before
the one awaited.
"""
import select
import time

from received_page import TELNET_OR_ESCAPE, Failed

CURSOR_QUERY = b"\x1b[6n"
CURSOR_AT_END = b"\x1b[25;80R"  # where an 80x25 ANSI terminal's cursor is
QUIET = 0.3  # seconds without a byte after which a board is taken to wait for a key


class TelnetSession:
    """Everything received on `sock`, the read position in text(), and the call's deadline."""

    def __init__(self, sock, deadline):
        self.sock, self.deadline = sock, deadline
        self.raw = bytearray()
        self.mark = 0  # position in text() up to which it was read
        self.answered_queries = 0
        self.closed = False

    def text(self):
        return TELNET_OR_ESCAPE.sub(b"", bytes(self.raw))

    def receive(self, seconds):
        """Reads what arrives within `seconds` and responds to it; returns whether anything
        did (an end of the connection is nothing, and marks the session closed)."""
        ready, _, _ = select.select([self.sock], [], [], max(0.0, seconds))
        if not ready:
            return False
        data = self.sock.recv(65536)
        if not data:
            self.closed = True
        self.raw += data
        self.respond()
        return bool(data)

    def respond(self):
        """Answers each cursor-position query received: boards wait for the terminal's answer."""
        while self.raw.count(CURSOR_QUERY) > self.answered_queries:
            self.sock.sendall(CURSOR_AT_END)
            self.answered_queries += 1

    def send(self, keys):
        self.sock.sendall(keys)

    def left(self, what):
        """Seconds left of the call; Failed, naming `what` was awaited, once there are none."""
        now = time.monotonic()
        if now >= self.deadline:
            raise Failed(f"timed out waiting for {what}")
        return self.deadline - now

    def expect(self, wanted, what, within=None, on_the_way=None):
        """Reads until the text after the read position shows `wanted` (bytes, or a list of
        them: the first to show) and returns what showed, the read position then past it;
        None if `within` seconds pass first, Failed at the call's deadline or the hang-up.
        `on_the_way(text)` may answer a board's own prompt first: True looks again."""
        choices = [wanted] if isinstance(wanted, bytes) else wanted
        until = self.deadline if within is None else min(self.deadline, time.monotonic() + within)
        while True:
            text = self.text()
            found = [(text.find(w, self.mark), w) for w in choices if text.find(w, self.mark) >= 0]
            if found:
                at, which = min(found)
                self.mark = at + len(which)
                return which
            if on_the_way is not None and on_the_way(text):
                continue
            if self.closed:
                raise Failed(f"connection closed while waiting for {what}")
            now = time.monotonic()
            if now >= until:
                if within is not None and now < self.deadline:
                    return None
                raise Failed(f"timed out waiting for {what}")
            self.receive(until - now)

    def settle(self, what, quiet=QUIET):
        """Reads until nothing has arrived for `quiet` seconds: a board drops keys that come
        before it waits for them."""
        while self.receive(min(quiet, self.left(what))):
            pass

    def hang_up_wait(self):
        """Reads until the board ends the connection, as it must after a log-off."""
        while not self.closed:
            now = time.monotonic()
            if now >= self.deadline:
                raise Failed("the board did not hang up after log-off")
            self.receive(self.deadline - now)

    def save(self, path):
        """Keeps every byte received in `path`, for a failure's story."""
        with open(path, "wb") as f:
            f.write(self.raw)
