"""The stand-in boards' callers: a stand-in started for a test in a scratch home, and a scripted
telnet caller on tests/support's TelnetSession, judged by received_page.check_page (the bytes)
and screen.CallerScreen (what the caller's screen shows when the board next waits for a key).
CTest gives the programs: RUMORAX_NODE (the launcher in the build tree), RUMORAX_DOOR and
BOARD_LOOPS. Scenarios holds what every board is tried for; each board's test module names
its menu keys and adds what only that board does.
"""
import os
import re
import select
import shutil
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "..", "..", "tests", "support"))
import places  # noqa: E402
from received_page import TELNET_OR_ESCAPE, check_page, without_telnet  # noqa: E402
from screen import CallerScreen  # noqa: E402
from telnet_session import TelnetSession  # noqa: E402
from users import ANN, TEX  # noqa: E402

KEY_PROMPT = b"Hit any key to return to system"
CALL_SECONDS = 30


class StandIn:
    """One stand-in board in a scratch home, for one test; close() ends it and says what of
    what it started was still running once its callers had hung up."""

    def __init__(self, module):
        self.module, self.home = module, tempfile.mkdtemp(prefix=f"stand-in-{module.__name__}-")
        tools = [os.environ[name] for name in ("RUMORAX_NODE", "RUMORAX_DOOR", "BOARD_LOOPS")]
        self.process = subprocess.Popen(
            [sys.executable, os.path.join(HERE, "stand_in.py"), module.__name__, self.home,
             *tools, "60"], stdout=subprocess.PIPE, stdin=subprocess.DEVNULL)
        if not select.select([self.process.stdout], [], [], 10)[0]:
            self.process.kill()
            raise RuntimeError("the stand-in board did not start within 10 s")
        line = self.process.stdout.readline().decode().strip()
        if not line.isdigit():
            self.process.wait(timeout=10)
            self.process.stdout.close()
            shutil.rmtree(self.home, ignore_errors=True)
            raise RuntimeError(f"the stand-in board did not start: {line or 'no port given'}")
        self.port = int(line)

    def door_dir(self, node):
        return board_class(self.module).door_dir(self.home, node)

    def page(self, node):
        with open(os.path.join(self.door_dir(node), "RUMORAX.MSG"), "rb") as f:
            return f.read()

    def still_running(self, seconds=3):
        """The stand-in's descendants still there after `seconds` (its orphans come to it)."""
        until = time.monotonic() + seconds
        while (left := descendants(self.process.pid)) and time.monotonic() < until:
            time.sleep(0.05)
        return left

    def close(self):
        self.process.terminate()
        self.process.wait(timeout=10)
        self.process.stdout.close()
        shutil.rmtree(self.home, ignore_errors=True)


def descendants(pid):
    children = {}
    for entry in os.listdir("/proc"):
        try:
            with open(f"/proc/{entry}/stat") as f:
                parent = int(f.read().rsplit(")", 1)[1].split()[1])
            children.setdefault(parent, []).append(int(entry))
        except (OSError, ValueError, IndexError):
            continue
    found, todo = [], list(children.get(pid, []))
    while todo:
        found.append(todo.pop())
        todo += children.get(found[-1], [])
    return found


class Door:
    """What one run of a menu item gave the caller: the bytes from the key to the board's next
    key wait, the prompt it waits at, and the screen at that moment."""

    def __init__(self, received, prompt, everything):
        self.received, self.prompt = without_telnet(received), prompt
        self.screen = CallerScreen()
        self.screen.feed(everything)


class Caller(TelnetSession):
    """A scripted caller of a stand-in: an 80x25 terminal with ANSI (it answers the board's
    cursor-position query) or without (it never does)."""

    def __init__(self, stand_in, user=ANN, ansi=True):
        import socket
        super().__init__(socket.create_connection(("127.0.0.1", stand_in.port), timeout=10),
                         time.monotonic() + CALL_SECONDS)
        self.stand_in, self.user, self.ansi = stand_in, user, ansi
        self.board = stand_in.module
        self.node = None

    def respond(self):
        if self.ansi:
            super().respond()

    def log_in(self):
        self.expect(b"Name: ", "the name prompt")
        self.node = int(re.search(rb"Node (\d+)", self.text())[1])
        self.send(self.user.alias.encode() + b"\r")
        self.at_menu("the menu")
        return self

    def at_menu(self, what):
        self.expect(self.board.MENU_PROMPT, what)
        self.settle(what)

    def waits(self):
        """What the board may wait at after a door: the door's or the launcher's prompt, the
        board's own pause, its menu."""
        return [KEY_PROMPT, *([self.board.PAUSE_PROMPT] if hasattr(self.board, "PAUSE_PROMPT")
                              else []), self.board.MENU_PROMPT]

    def press(self, key):
        """Presses a menu key; the Door up to the first key wait after it."""
        start = len(self.raw)
        self.send(key.encode())
        return self.door_from(start)

    def door_from(self, start):
        prompt = self.expect(self.waits(), "the board's next key wait")
        self.settle("the board's next key wait")
        return Door(bytes(self.raw[start:]), prompt, bytes(self.raw))

    def answer(self, until):
        """Answers a key wait, again as a person would if the key came before the wait began
        (the door and the launcher discard those), until `until` shows."""
        for _ in range(10):
            self.send(b"\r")
            if self.expect(until, "the board after the key", within=2):
                self.settle("the board after the key")
                return
        raise AssertionError("the key wait did not end on the caller's key")

    def back_to_menu(self):
        start = self.mark
        self.answer(self.board.MENU_PROMPT)
        return TELNET_OR_ESCAPE.sub(b"", self.text()[start:])

    def log_off(self):
        self.send(board_class(self.board).quit)
        self.hang_up_wait()
        self.sock.close()


def board_class(module):
    """The stand-in's Board subclass in its module."""
    return next(v for v in vars(module).values()
                if isinstance(v, type) and getattr(v, "name", None) == module.__name__)


def today():
    return time.strftime("%m-%d-%Y")


class Scenarios:
    """What every stand-in board is tried for. A board's test class sets `module` (its stand-in
    module), `paused` (the README's item, which pauses one way or another), `unpaused`,
    `failing` and `report` (the failure report that item gives); `headline` is the real name as
    the board's drop file has it, and `plain_strips` whether a caller without ANSI gets no
    colours (a board that says every caller has ANSI gives them colours)."""

    plain_strips = True

    @staticmethod
    def headline(user):
        return user.real

    def setUp(self):
        self.board = StandIn(self.module)
        self.callers = []

    def tearDown(self):
        for caller in self.callers:
            caller.sock.close()
        left = self.board.still_running()
        self.board.close()
        self.assertEqual(left, [], "processes the door's run left behind")

    def call(self, key, user=ANN, ansi=True):
        """Logs in, runs the item; the caller (at the key wait) and its Door."""
        caller = self.caller(user, ansi)
        return caller, caller.press(key)

    def caller(self, user=ANN, ansi=True):
        """A caller logged in, closed at the test's end whatever happened."""
        self.callers.append(Caller(self.board, user, ansi))
        return self.callers[-1].log_in()

    def assert_page(self, caller, door, dates, colours=True):
        page = self.board.page(caller.node)
        self.assertNotIn(b"\x03", door.received, "a heart code reached the caller raw")
        check_page(door.received, page, self.headline(caller.user), dates, colours=colours)
        self.assertIn(f"Issue Number: {caller.user.number}\r\n".encode(), page)
        return page

    def finish(self, caller):
        caller.back_to_menu()
        caller.log_off()

    def assert_whole_at_the_key_wait(self, key, prompt=None):
        """The item's page in colour and whole on the caller's screen when the next key is
        awaited, at `prompt` where the item's pause is a given one (the board's own)."""
        dates = [today()]
        caller, door = self.call(key)
        page = self.assert_page(caller, door, dates + [today()])
        if prompt is not None:
            self.assertEqual(door.prompt, prompt)
        self.assertIsNone(door.screen.page_problem(page), f"at {door.prompt!r}")
        self.finish(caller)

    def test_page_in_colour_whole_on_screen_at_the_key_wait(self):
        self.assert_whole_at_the_key_wait(self.paused)

    def test_caller_without_ansi(self):
        dates = [today()]
        caller, door = self.call(self.paused, TEX, ansi=False)
        self.assert_page(caller, door, dates + [today()], colours=not self.plain_strips)
        self.finish(caller)

    def test_page_lost_from_screen_without_a_pause(self):
        """The expected failure of the screen check: the bytes whole, the screen not, which is
        why the README gives a pause; a pass here means the check cannot see the board's
        clear or repaint."""
        dates = [today()]
        caller, door = self.call(self.unpaused)
        page = self.assert_page(caller, door, dates + [today()])
        self.assertEqual(door.prompt, self.module.MENU_PROMPT)
        problem = door.screen.page_problem(page)
        self.assertIsNotNone(problem, "the page whole on screen at the menu, with no pause")
        print(f"\n  the screen check failed, as it must: {problem}", file=sys.stderr)
        caller.log_off()

    def test_two_nodes_at_once(self):
        dates = [today()]
        first, second = self.caller(ANN), self.caller(TEX)
        self.assertEqual({first.node, second.node}, {1, 2})
        starts = [len(first.raw), len(second.raw)]
        first.send(self.paused.encode())
        second.send(self.paused.encode())
        doors = [first.door_from(starts[0]), second.door_from(starts[1])]
        for caller, door in zip((first, second), doors):
            page = self.assert_page(caller, door, dates + [today()])
            self.assertIsNone(door.screen.page_problem(page))
        for caller in (first, second):
            self.finish(caller)

    def test_failure_report_and_one_prompt(self):
        caller, door = self.call(self.failing)
        self.assertEqual(door.prompt, KEY_PROMPT)
        self.assertIn(self.report, re.sub(rb"\r+\n", b"\r\n", door.received))
        after = caller.back_to_menu()
        self.assertEqual((door.received + after).count(KEY_PROMPT), 1)
        pause = getattr(self.module, "PAUSE_PROMPT", None)
        if pause is not None:
            self.assertNotIn(pause, after)
        caller.log_off()
