#!/usr/bin/env python3
"""The launcher's socket bridge under wine, with the caller on the Linux side.

One stand-in board (stand_in_board.exe) runs for the whole test and starts the launcher the way
Mystic and Talisman do, with the caller's socket handle, the way WWIV and Synchronet do in their
socket modes (the program itself, with the handle), or the way WWIV's STDIO mode does, on
pipes it pumps to the caller; this script is every caller, over 127.0.0.1. Each case checks
what reached the caller, byte for byte, and what the board saw afterwards: the launcher's exit
code, whether the door's process tree has ended, what the launcher wrote on its own standard
output and error, and the board's own line that follows on the same connection. Every wait is
bounded. Each scenario is a test of its own, all of them served by the one board.
Usage: bridge_test.py WINE BUILD_DIR [unittest's options and test names, e.g. Bridge.test_pause]
"""
import os
import re
import select
import shutil
import socket
import subprocess
import sys
import tempfile
import time
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[4] / "tests" / "support"))
import places  # noqa: E402  (found through the path above)

WINE = BUILD = None  # from the command line
BOARD_LINE = b"\r\nBOARD: back at the menu\r\n"
REPORT = places.report(b"File not found", places.openDropFile)
HEART = re.compile(rb"\x03[0-9]")
SGR = re.compile(rb"\x1b\[[0-9;]*m")
failures = []  # what check() found wrong, judged by each scenario's test


def windows_path(path):
    return "Z:" + path.replace("/", "\\")


def check(condition, what):
    if not condition:
        failures.append(what)
        print("FAIL:", what)
    return condition


def drop_file(real_name, ansi, line_end):
    lines = [b"42", b"PATSY", real_name] + [b"0"] * 10 + [ansi] + [b"1"] * 16
    return b"".join(line + line_end for line in lines)


class Board:
    def __init__(self, scratch):
        self.said = os.path.join(scratch, "launcher.txt")
        self.process = subprocess.Popen(
            [WINE, os.path.join(BUILD, "stand_in_board.exe")], stdout=subprocess.PIPE,
            stdin=subprocess.DEVNULL, cwd=scratch)
        self.port = int(self.line(120).split()[1])

    def line(self, limit):
        ready, _, _ = select.select([self.process.stdout], [], [], limit)
        if not ready:
            raise TimeoutError("the stand-in board said nothing for %d s" % limit)
        return self.process.stdout.readline().decode().strip()

    def call(self, request, node, talk=None, receive_buffer=None):
        """One caller: the request, then talk(sock) or reading to the end; what arrived and
        the board's line about the run as a dict."""
        with socket.create_connection(("127.0.0.1", self.port), timeout=90) as sock:
            if receive_buffer:
                sock.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, receive_buffer)
            sock.sendall((request + "\n" + windows_path(node) + "\n").encode())
            received = talk(sock) if talk else read_to_end(sock)
        fields = dict(word.split("=", 1) for word in self.line(120).split()[1:])
        with open(self.said, "rb") as said:
            fields["said"] = said.read()  # the launcher's standard output and error
        return received, fields

    def quit(self):
        with socket.create_connection(("127.0.0.1", self.port), timeout=10) as sock:
            sock.sendall(b"QUIT\n")
        self.process.wait(timeout=30)


def read_until(sock, marker):
    """What arrives until `marker` has come (the stand-in door's "ready") or the connection
    closes."""
    received = bytearray()
    while marker not in received:
        block = sock.recv(4096)
        if not block:
            break
        received += block
    return received


def read_to_end(sock, pause=0.0, chunk=65536):
    """What arrives until the connection closes, or until nothing has come for the socket's
    time limit."""
    received = bytearray()
    while True:
        try:
            block = sock.recv(chunk)
        except socket.timeout:
            block = b""
        if not block:
            return bytes(received)
        received += block
        if pause:
            time.sleep(pause)


class Node:
    """A node directory, and the launcher the board runs for it: the build's own, or a copy
    beside the stand-in door (as rumorax.exe) for the cases the real door cannot show."""

    def __init__(self, scratch, name, door_mode=None, programs=None, door="stand_in_door.exe"):
        self.temp = os.path.join(scratch, name)
        self.number = "7"
        self.directory = os.path.join(self.temp, self.number)
        os.makedirs(self.directory)
        launcher_dir = BUILD
        if door_mode or programs:
            launcher_dir = os.path.join(scratch, programs or name + "-programs")
            os.makedirs(launcher_dir)
            shutil.copy(os.path.join(BUILD, "rumorax-node.exe"), launcher_dir)
            shutil.copy(os.path.join(BUILD, door if door_mode else "rumorax.exe"),
                        os.path.join(launcher_dir, "rumorax.exe"))
        if door_mode:
            self.put("door-mode.txt", door_mode.encode())
        self.launcher = windows_path(os.path.join(launcher_dir, "rumorax-node.exe"))
        # Talisman's RUNDOOR data is one path: the sysop guide's script in its place.
        self.script = os.path.join(self.temp, "rumorax-talisman.cmd")
        with open(self.script, "w", newline="\r\n") as script:
            script.write("@echo off\n\"%s\" --board talisman --temp %s %%1 --socket %%2 %%EXTRA%%\n"
                         % (self.launcher, windows_path(self.temp)))

    def put(self, name, data):
        with open(os.path.join(self.directory, name), "wb") as file:
            file.write(data)

    def get(self, name):
        with open(os.path.join(self.directory, name), "rb") as file:
            return file.read()

    def request(self, form, blocking="blocking", extra=""):
        if form == "wwiv":
            return "RUN wwiv blocking %s --board wwiv %s %s" % (
                self.launcher, extra, windows_path(self.directory))
        if form == "mystic":
            return "RUN mystic %s %s --board mystic --socket %%0 %s %s\\" % (
                blocking, self.launcher, extra, windows_path(self.directory))
        if form == "direct":  # WWIV's %H %I; the node quoted, as it may hold blanks
            return 'RUN direct %s %s --board wwiv --socket %%0 %s "%s"' % (
                blocking, self.launcher, extra, windows_path(self.directory))
        if form == "direct-drop":  # the same with --drop naming the drop file
            return 'RUN direct %s %s --board wwiv --socket %%0 %s --drop "%s"' % (
                blocking, self.launcher, extra, windows_path(os.path.join(self.directory, "CHAIN.TXT")))
        if form == "direct-temp":  # the same with --temp and the node number
            return 'RUN direct %s %s --board wwiv --socket %%0 %s --temp "%s" %s' % (
                blocking, self.launcher, extra, windows_path(self.temp), self.number)
        self.write_script_extra(extra)
        return "RUN talisman %s %s %s" % (blocking, windows_path(self.script), self.number)

    def write_script_extra(self, extra):
        with open(self.script, "rb") as file:
            text = file.read().replace(b"%EXTRA%", extra.encode())
        with open(self.script, "wb") as file:
            file.write(text)


def bulk_pattern(size):
    """What the stand-in door's bulk mode writes."""
    block = bytes(ord("0") + i % 64 for i in range(65536))
    return (block * (size // len(block) + 1))[:size]


def telnet_escaped(data):
    return data.replace(b"\xff", b"\xff\xff")


def ended_well(fields, what):
    """Exit 0, and nothing of the launcher's (nor of the page) on its own output and error."""
    check(fields["said"] == b"", "%s: the launcher said %r" % (what, fields["said"]))
    return check(fields.get("exit") == "0", "%s: launcher exit %s" % (what, fields.get("exit")))


def exact_page(board, scratch):
    """20 runs, both boards' forms: the caller gets the page the door wrote, every byte of
    it (a 0xFF in the name doubled for telnet), then the board's own line."""
    for run in range(20):
        form = ("mystic", "talisman")[run % 2]
        node = Node(scratch, "exact%d" % run)
        # Mystic on Unix writes LF, Talisman CR LF: the launcher makes both CR LF for the door.
        node.put("CHAIN.TXT", drop_file(b"Pat \xffCaller", b"1", b"\n" if form == "mystic" else b"\r\n"))
        received, fields = board.call(node.request(form, extra="--colours raw"), node.directory)
        page = node.get("RUMORAX.MSG")
        what = "exact page, run %d (%s)" % (run, form)
        ended_well(fields, what)
        check(b"Pat \xffCaller" in page, what + ": the name is not on the page")
        check(received == telnet_escaped(page) + BOARD_LINE,
              "%s: %d bytes arrived, the page has %d" % (what, len(received), len(page)))


def check_colours(received, page, flag, what):
    """The page as --colours auto shows it for the ANSI flag, then the board's line."""
    check(received.endswith(BOARD_LINE), what + ": no board line")
    shown = received[:-len(BOARD_LINE)]
    check(b"\x03" not in shown, what + ": a heart code reached the caller")
    check(SGR.sub(b"", shown) == HEART.sub(b"", page), what + ": the text differs")
    codes, sequences = len(HEART.findall(page)), len(SGR.findall(shown))
    if flag == b"1":
        check(codes > 0 and sequences >= codes, "%s: %d colours for %d heart codes" % (what, sequences, codes))
    else:
        check(sequences == 0, what + ": colours for a caller without ANSI")


def colours(board, scratch):
    """--colours auto reads the caller's ANSI flag: 1 gives an ANSI colour for every heart
    code, 0 removes them; either way nothing else of the page changes."""
    for form, flag in (("mystic", b"1"), ("talisman", b"0")):
        node = Node(scratch, "colours-" + form)
        node.put("CHAIN.TXT", drop_file(b"Pat Caller", flag, b"\r\n"))
        received, fields = board.call(node.request(form), node.directory)
        what = "colours, ANSI flag %s" % flag.decode()
        ended_well(fields, what)
        check_colours(received, node.get("RUMORAX.MSG"), flag, what)


def folder_names(board, scratch):
    """Node folders named in letters outside ASCII, in and out of the ANSI code page, named
    on the command line directly, under --temp or by --drop: an LF drop file there is made
    CR LF (or the door could not read it), the caller's ANSI flag is read from it, and the
    launcher and the door may lie in such a folder themselves."""
    cases = [  # folder, programs' folder, the drop file's line ends, ANSI flag, request form
        ("nodé café", None, b"\n", b"1", "direct"),
        ("José node", None, b"\r\n", b"1", "direct"),
        ("José node 0", None, b"\r\n", b"0", "direct"),
        ("узел Ω", None, b"\n", b"1", "direct-temp"),
        ("ノード", "программы-é", b"\r\n", b"1", "direct"),
        ("файл é", None, b"\n", b"1", "direct-drop"),
    ]
    for folder, programs, line_end, flag, form in cases:
        node = Node(scratch, folder, programs=programs)
        node.put("CHAIN.TXT", drop_file(b"Pat Caller", flag, line_end))
        received, fields = board.call(node.request(form), node.directory)
        what = "folder %s (%s)" % (folder, form)
        ended_well(fields, what)
        check(node.get("CHAIN.TXT") == drop_file(b"Pat Caller", flag, b"\r\n"),
              what + ": CHAIN.TXT is not in CR LF")
        if check(os.path.exists(os.path.join(node.directory, "RUMORAX.MSG")), what + ": no page"):
            check_colours(received, node.get("RUMORAX.MSG"), flag, what)


def keys(board, scratch):
    """The caller's keys reach the door, telnet commands do not (a negotiation, a
    subnegotiation, a one-byte command, each cut across sends); IAC IAC is the key 0xFF."""
    pieces = [b"\xff\xfd\x01a", b"\xff", b"\xfa\x18\x01\xff", b"\xf0b\xff\xf1", b"\xff\xff", b"q"]

    def talk(sock):
        received = read_until(sock, b"ready")
        for piece in pieces:
            sock.sendall(piece)
            time.sleep(0.05)
        return bytes(received) + read_to_end(sock)

    for form, blocking in (("mystic", "blocking"), ("talisman", "nonblocking")):
        node = Node(scratch, "keys-" + form, door_mode="echo")
        received, fields = board.call(node.request(form, blocking), node.directory, talk)
        what = "keys (%s, %s socket)" % (form, blocking)
        ended_well(fields, what)
        check(received == b"ready\r\n61 62 ff 71 \r\nend\r\n" + BOARD_LINE,
              "%s: the door saw %r" % (what, received))


def failure_at_once(board, scratch):
    """Without a drop file the door reports, and on pipes it is not at a console, so it
    waits for no key: the report arrives and the launcher ends by itself."""
    node = Node(scratch, "failure")
    received, fields = board.call(node.request("mystic"), node.directory)
    ended_well(fields, "failure")
    check(received == REPORT + BOARD_LINE, "failure: the caller got %r" % received)


def hang_up(board, scratch):
    """A caller who hangs up while the door writes without end: the launcher ends the door
    and the process it started, and ends itself."""

    def talk(sock):
        received = bytearray()
        while len(received) < 200000:
            block = sock.recv(65536)
            if not block:
                break
            received += block
        return bytes(received)

    for form in ("mystic", "talisman"):
        node = Node(scratch, "hangup-" + form, door_mode="flood")
        received, fields = board.call(node.request(form), node.directory, talk)
        what = "hang-up (%s)" % form
        check(len(received) >= 200000, what + ": the output stopped early")
        ended_well(fields, what)
        check(fields.get("tree") == "gone", "%s: the door's tree is %s" % (what, fields.get("tree")))


def slow_caller(board, scratch):
    """A board whose socket is non-blocking and a caller who reads slowly through a small
    buffer: every byte of 256 KiB arrives, in order, and the board goes on."""
    size = 256 << 10
    expected = bulk_pattern(size)
    for form in ("mystic", "talisman"):
        node = Node(scratch, "slow-" + form, door_mode="bulk")
        node.put("bulk-bytes.txt", str(size).encode())
        received, fields = board.call(
            node.request(form, "nonblocking"), node.directory,
            lambda sock: read_to_end(sock, pause=0.001, chunk=8192), receive_buffer=8192)
        what = "slow caller (%s)" % form
        ended_well(fields, what)
        check(received == expected + BOARD_LINE,
              "%s: %d bytes arrived of %d" % (what, len(received) - len(BOARD_LINE), size))


def wwiv_pipes(board, scratch):
    """Without --socket, on the pipes of a board that stops reading when its child ends: the
    launcher stays long enough for the whole page, keys reach the door, and a caller who hangs
    up while the door floods the pipe ends the door's tree."""
    for run in range(5):
        node = Node(scratch, "wwiv%d" % run)
        node.put("CHAIN.TXT", drop_file(b"Pat \xffCaller", b"1", b"\r\n"))
        received, fields = board.call(node.request("wwiv", extra="--colours raw"), node.directory)
        what = "wwiv pipes, run %d" % run
        ended_well(fields, what)
        page = node.get("RUMORAX.MSG")
        check(received == page + BOARD_LINE,
              "%s: %d bytes arrived, the page has %d" % (what, len(received), len(page)))

    # More than the pump reads between two looks at the child.
    size = 64 << 10
    node = Node(scratch, "wwiv-bulk", door_mode="bulk")
    node.put("bulk-bytes.txt", str(size).encode())
    received, fields = board.call(node.request("wwiv", extra="--colours raw"), node.directory)
    ended_well(fields, "wwiv pipes, bulk")
    check(received == bulk_pattern(size) + BOARD_LINE,
          "wwiv pipes, bulk: %d bytes arrived of %d" % (len(received) - len(BOARD_LINE), size))

    def talk(sock):
        received = read_until(sock, b"ready")
        sock.sendall(b"gq")
        return bytes(received) + read_to_end(sock)

    node = Node(scratch, "wwiv-keys", door_mode="echo")
    received, fields = board.call(node.request("wwiv"), node.directory, talk)
    ended_well(fields, "wwiv pipes, keys")
    check(received == b"ready\r\n67 71 \r\nend\r\n" + BOARD_LINE, "wwiv pipes, keys: %r" % received)

    node = Node(scratch, "wwiv-hangup", door_mode="flood")
    received, fields = board.call(node.request("wwiv"), node.directory,
                                  lambda sock: sock.recv(65536))
    ended_well(fields, "wwiv pipes, hang-up")
    check(fields.get("tree") == "gone", "wwiv pipes, hang-up: the door's tree is %s" % fields.get("tree"))


def refused(fields, received, node, what):
    """The launcher's own error: exit 1, one line on its standard error, the door not run,
    and the board going on with the caller."""
    check(fields.get("exit") == "1", "%s: exit %s" % (what, fields.get("exit")))
    said = fields["said"]
    check(said.startswith(b"rumorax-node: ") and said.count(b"\n") == 1 and said.endswith(b"\n"),
          "%s: the launcher said %r" % (what, said))
    check(received == BOARD_LINE, "%s: the caller got %r" % (what, received))
    check(not os.path.exists(os.path.join(node.directory, "RUMORAX.MSG")), what + ": the door ran")


PROMPT = b"\r\nHit any key to return to system"
TELNET_COMMANDS = [b"\xff\xfd\x01", b"\xff\xf1", b"\xff\xfa\x18\x00VT100\xff\xf0"]


def receive_until(sock, wanted, received=b"", limit=30):
    """Reads until `wanted` has arrived (or the connection ends, or `limit` seconds pass)."""
    received = bytearray(received)
    until = time.monotonic() + limit
    while wanted not in received and time.monotonic() < until:
        ready, _, _ = select.select([sock], [], [], until - time.monotonic())
        block = sock.recv(65536) if ready else b""
        if not block:
            break
        received += block
    return bytes(received)


def receive_for(sock, seconds):
    """Whatever arrives within `seconds`: nothing, while the launcher waits for a key."""
    received = bytearray()
    until = time.monotonic() + seconds
    while time.monotonic() < until:
        ready, _, _ = select.select([sock], [], [], until - time.monotonic())
        if not ready:
            break
        block = sock.recv(65536)
        if not block:
            break
        received += block
    return bytes(received)


def send_unless_gone(sock, data):
    """Sends, unless the launcher and the board have already let the caller go."""
    try:
        sock.sendall(data)
    except OSError:
        pass


def pause(board, scratch):
    """--pause on the socket and on pipes: the page, the prompt, a wait that telnet commands
    and keys typed before the prompt do not end, one key, the line end, the board's line. A
    hang-up at the prompt ends the launcher at once, a caller who presses nothing is let go
    at the limit, and after the door's failure the prompt follows its report."""

    def at_prompt(before=b"", ahead=None):
        def talk(sock):
            received = b""
            if ahead is not None:  # keys typed once the door is ending, before the prompt
                received = receive_until(sock, b"ready")
                time.sleep(0.5)
                send_unless_gone(sock, ahead)
            received = receive_until(sock, PROMPT, received)
            time.sleep(0.3)  # a caller reading the prompt, after the launcher's discard
            for command in TELNET_COMMANDS if before == b"telnet" else []:
                send_unless_gone(sock, command)
            waited = receive_for(sock, 1.5)
            send_unless_gone(sock, b"k")
            return received + waited + b"|key|" + read_to_end(sock)
        return talk

    for form, blocking in (("mystic", "blocking"), ("talisman", "nonblocking"), ("wwiv", "blocking")):
        node = Node(scratch, "pause-" + form)
        node.put("CHAIN.TXT", drop_file(b"Pat Caller", b"1", b"\r\n"))
        request = node.request(form, blocking, extra="--colours raw --pause")
        # On pipes the board has taken telnet's commands out itself.
        received, fields = board.call(request, node.directory,
                                      at_prompt(b"telnet" if form != "wwiv" else b""))
        page, what = node.get("RUMORAX.MSG"), "pause (%s)" % form
        ended_well(fields, what)
        page = telnet_escaped(page) if form != "wwiv" else page
        check(received == page + PROMPT + b"|key|\r\n" + BOARD_LINE,
              "%s: the caller got %r" % (what, received[-120:]))

        # Keys typed while the door ends. Under wine the door's output is seen to end only when
        # the door does, so these still go to the door; the discard of keys already waiting at
        # the prompt is shown on POSIX (pause_test.cpp).
        node = Node(scratch, "pause-ahead-" + form, door_mode="linger")
        request = node.request(form, blocking, extra="--pause")
        received, fields = board.call(request, node.directory, at_prompt(ahead=b"x\r"))
        what = "pause, keys typed ahead (%s)" % form
        ended_well(fields, what)
        check(received == b"ready\r\n" + PROMPT + b"|key|\r\n" + BOARD_LINE,
              "%s: the caller got %r" % (what, received))

        node = Node(scratch, "pause-hangup-" + form)
        request = node.request(form, blocking, extra="--pause")
        received, fields = board.call(request, node.directory,
                                      lambda sock: receive_until(sock, PROMPT))
        what = "pause, hang-up at the prompt (%s)" % form
        ended_well(fields, what)  # long before the limit, which is longer than the board waits
        check(received == REPORT + PROMPT, "%s: the caller got %r" % (what, received))

    node = Node(scratch, "pause-limit")
    received, fields = board.call(node.request("mystic", extra="--pause --pause-limit 1"),
                                  node.directory)
    ended_well(fields, "pause, time limit")
    check(received == REPORT + PROMPT + b"\r\n" + BOARD_LINE,
          "pause, time limit: the caller got %r" % received)


def bad_handle(board, scratch):
    """A handle that is not a connected stream socket's is refused: a number that is no
    handle, an empty value, a socket that only listens (%L)."""
    for run, (form, handle) in enumerate((("mystic", "123456789"), ("direct", '""'),
                                          ("mystic", "%L"), ("direct", "%L"))):
        node = Node(scratch, "badhandle%d" % run)
        node.put("CHAIN.TXT", drop_file(b"Pat Caller", b"1", b"\r\n"))
        received, fields = board.call(node.request(form).replace("%0", handle), node.directory)
        refused(fields, received, node, "bad handle %s (%s)" % (handle, form))


def keys_waiting(board, scratch):
    """A door that reads no keys and a caller who types 4 MB and then hangs up: the keys
    the door's input cannot hold are dropped, so the hang-up is seen and ends the door and
    the copy it started."""
    size = 4 << 20

    def talk(sock):
        received = read_until(sock, b"ready")
        sock.settimeout(20)  # a launcher that stops reading fills the socket's buffers
        sent, block = 0, b"k" * 65536
        try:
            while sent < size:
                sent += sock.send(block)
        except socket.timeout:
            pass
        return sent

    for form, blocking in (("mystic", "blocking"), ("talisman", "nonblocking")):
        node = Node(scratch, "keys-waiting-" + form, door_mode="deaf")
        sent, fields = board.call(node.request(form, blocking), node.directory, talk)
        what = "keys waiting (%s)" % form
        check(sent == size, "%s: %d bytes of keys were taken of %d" % (what, sent, size))
        ended_well(fields, what)
        check(fields.get("tree") == "gone", "%s: the door's tree is %s" % (what, fields.get("tree")))


def long_paths(board, scratch):
    """A node directory longer than Windows lets a program work in (258 characters) is the
    launcher's own error; one of 258 characters runs."""
    for length in (258, 259, 262, 323):
        rest = length - len(windows_path(scratch)) - len("\\") - len("\\7")
        parts = []
        while rest > 101:
            parts.append("d" * 100)
            rest -= 101
        node = Node(scratch, "/".join(parts + ["d" * rest]))
        check(len(windows_path(node.directory)) == length, "long paths: the test made a wrong path")
        node.put("CHAIN.TXT", drop_file(b"Pat Caller", b"1", b"\r\n"))
        received, fields = board.call(node.request("direct", extra="--colours raw"), node.directory)
        what = "node directory of %d characters" % length
        if length <= 258:
            ended_well(fields, what)
            check(os.path.exists(os.path.join(node.directory, "RUMORAX.MSG")) and
                  received == node.get("RUMORAX.MSG") + BOARD_LINE, what + ": not the page")
        else:
            refused(fields, received, node, what)


def output_closed_early(board, scratch):
    """A door that closes its output and lives on (without a console, see CMakeLists.txt):
    what it wrote reaches the caller, and after the while it is given (10 s), the launcher
    ends it and itself. The board's pipes end the same way (bridge.cpp's runWithKeys)."""
    for form in ("mystic",):
        node = Node(scratch, "away-" + form, door_mode="away", door="stand_in_windowless_door.exe")
        received, fields = board.call(node.request(form), node.directory)
        what = "output closed early (%s)" % form
        ended_well(fields, what)
        check(received == b"bye\r\n" + BOARD_LINE, "%s: the caller got %r" % (what, received))
        check(fields.get("tree") == "gone", "%s: the door's tree is %s" % (what, fields.get("tree")))


class Bridge(unittest.TestCase):
    """One stand-in board, started once under wine, for every scenario below."""

    @classmethod
    def setUpClass(cls):
        cls.scratch = tempfile.mkdtemp(prefix="rumorax-node-")
        cls.addClassCleanup(shutil.rmtree, cls.scratch, ignore_errors=True)
        cls.board = Board(cls.scratch)
        cls.addClassCleanup(cls.board.process.kill)

    @classmethod
    def tearDownClass(cls):
        cls.board.quit()

    def scenario(self, case):
        before = len(failures)
        case(self.board, self.scratch)
        if failures[before:]:
            self.fail("\n".join(failures[before:]))

    def test_exact_page(self):
        self.scenario(exact_page)

    def test_colours(self):
        self.scenario(colours)

    def test_folder_names(self):
        self.scenario(folder_names)

    def test_keys(self):
        self.scenario(keys)

    def test_failure_at_once(self):
        self.scenario(failure_at_once)

    def test_hang_up(self):
        self.scenario(hang_up)

    def test_keys_waiting(self):
        self.scenario(keys_waiting)

    def test_slow_caller(self):
        self.scenario(slow_caller)

    def test_wwiv_pipes(self):
        self.scenario(wwiv_pipes)

    def test_pause(self):
        self.scenario(pause)

    def test_bad_handle(self):
        self.scenario(bad_handle)

    def test_long_paths(self):
        self.scenario(long_paths)

    def test_output_closed_early(self):
        self.scenario(output_closed_early)


if __name__ == "__main__":
    WINE, BUILD = sys.argv[1], os.path.abspath(sys.argv[2])
    unittest.main(argv=sys.argv[:1] + sys.argv[3:], verbosity=2)
