#!/usr/bin/env python3
"""Runs RUMORAX.COM under DOSBox and checks what it leaves behind.

DOSBox's own exit status says nothing about the program, so every case runs from one batch
file per DOSBox start, with its output redirected into files that are read back here. The
cases share two starts: one as root (most cases, and a nearly full floppy image for the
full-disk case), one as an ordinary user, because only then does a file without write
permission stay read-only for DOSBox. The DOS clock cannot be set, so a bulletin is checked
against the POSIX build run under libfaketime at the date and the two clock digits that the
DOS run shows.

The root start also has a window on a private X server (Xvfb), so that its keyboard can be
typed on (xdotool), and its COM1 is a nullmodem connection to a port on 127.0.0.1 that this
side listens on. The page sent to COM1 is read there; the batch echoes a marker line there
before each console case, and CONSOLE.COM waits on COM1 while keys are typed ahead. What the
console showed is read back from a copy of the text screen taken after the door.

Each start is the setUpClass of a unittest class, and each scenario one of its tests, judging
what that start left; the checks within a scenario are its subtests. Usage:
run_dos_tests.py --com-dir DIR --posix-door PATH --faketime PATH [unittest's options and test
names, e.g. AtTheConsole.test_full_disk, which starts only that test's DOSBox]
"""
import argparse
import ctypes
import os
import re
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time
import unittest
from pathlib import Path

from doslib import (DROP_FILE_FAILURES, EARLIER, PosixReference, chain, date_of, free_bytes,
                    parse_probe, places, read, report)

DOSBOX_SECONDS = 60
STEP_SECONDS = 20  # the longest the test waits for the batch to reach a marker on COM1
STILL_WAITING_SECONDS = 1
UNPRIVILEGED = 65534
ENQ = b"\x05"


def die_with_parent():
    """In a child process: a runner killed by its time limit takes Xvfb and DOSBox with it."""
    PR_SET_PDEATHSIG = 1
    ctypes.CDLL(None, use_errno=True).prctl(PR_SET_PDEATHSIG, signal.SIGKILL)


class Display:
    """A private X server for DOSBox's window, and its keyboard typed on through xdotool."""

    def __init__(self):
        read_end, write_end = os.pipe()
        self.server = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-nolisten", "tcp", "-screen", "0",
             "640x480x24"], pass_fds=[write_end], stdin=subprocess.DEVNULL,
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, preexec_fn=die_with_parent)
        os.close(write_end)
        with os.fdopen(read_end) as numbers:
            ready = threading.Timer(STEP_SECONDS, self.server.kill)
            ready.start()
            self.name = ":" + numbers.readline().strip()
            ready.cancel()

    def type(self, key):
        """One key pressed and let go in the focused window; False when xdotool failed."""
        return subprocess.run(["xdotool", "key", key], env=dict(os.environ, DISPLAY=self.name),
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                              timeout=STEP_SECONDS).returncode == 0

    def close(self):
        self.server.kill()
        self.server.wait()


class Com1:
    """DOSBox's COM1 as seen from the port it connects to: all it sent, and bytes back."""

    def __init__(self, listener):
        self.connection, _ = listener.accept()
        self.received = bytearray()
        self.closed = False
        self.lost = False  # a marker was missed: the batch is not where the test thinks
        self.lock = threading.Condition()
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        while True:
            try:
                data = self.connection.recv(4096)
            except OSError:
                data = b""
            with self.lock:
                self.closed = not data
                self.received.extend(data)
                self.lock.notify_all()
                if not data:
                    return

    def wait_for(self, text, start=0):
        """The end of text's first appearance from start, or None past the limit (and at once
        for every later wait, since the batch went astray)."""
        deadline = time.monotonic() + STEP_SECONDS
        with self.lock:
            while True:
                found = self.received.find(text, start)
                if found >= 0:
                    return found + len(text)
                left = deadline - time.monotonic()
                if left <= 0 or self.closed or self.lost:
                    self.lost = True
                    return None
                self.lock.wait(left)

    def ask(self, question):
        """The one byte that answers question, sent to CONSOLE.COM WAIT, or None."""
        with self.lock:
            start = len(self.received)
        self.connection.sendall(question)
        at = self.wait_for(b"", start + 1)
        return None if at is None else self.received[start:start + 1]

    def output(self):
        with self.lock:
            return bytes(self.received)


def run_dosbox(scratch, drive, batch, user=None, console=None):
    """One DOSBox start for the batch; console, given a Display, runs meanwhile on its COM1.
    The harness's own checks, as (name, condition, detail) for the tests to judge."""
    (drive / "RUN.BAT").write_bytes("".join(line + "\r\n" for line in batch).encode())
    home = Path(tempfile.mkdtemp(dir=scratch))
    os.chmod(home, 0o755)
    listener = None
    env = dict(os.environ, SDL_VIDEODRIVER="dummy", SDL_AUDIODRIVER="dummy", HOME=str(home))
    serial = ""
    if console is not None:
        listener = socket.create_server(("127.0.0.1", 0))
        listener.settimeout(STEP_SECONDS)
        serial = (f"[serial]\nserial1=nullmodem server:127.0.0.1 "
                  f"port:{listener.getsockname()[1]} transparent:1\n")
        del env["SDL_VIDEODRIVER"]
        env["DISPLAY"] = console.display.name
    config = home / "dosbox.conf"
    config.write_text(
        "[sdl]\nfullscreen=false\noutput=surface\n"
        "[dosbox]\nmemsize=16\n[cpu]\ncore=normal\ncycles=max\n"
        "[mixer]\nnosound=true\n[speaker]\npcspeaker=false\n" + serial +
        f"[autoexec]\nmount c {drive}\nc:\ncall \\RUN.BAT\nexit\n")
    os.chmod(config, 0o644)
    command = ["timeout", "-k", "5", str(DOSBOX_SECONDS), "dosbox", "-conf", str(config),
               "-noconsole"]
    if user is not None:
        for path in [home, config]:
            os.chown(path, user, user)
        command = ["setpriv", f"--reuid={user}", f"--regid={user}", "--clear-groups"] + command
    dosbox = subprocess.Popen(command, env=env, stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL, cwd=home, preexec_fn=die_with_parent)
    checks = []
    if console is not None:
        try:
            console.run(Com1(listener))
        except OSError as error:
            checks.append(("DOSBox connected COM1 to the test's port", False, str(error)))
        finally:
            listener.close()
        if console.com1 is None or console.com1.lost:
            dosbox.kill()  # its batch waits on COM1 for what will not come
    code = dosbox.wait()
    checks.append((f"DOSBox finished its batch ({drive.name})", code == 0,
                   f"exit {code}: the program hung or DOSBox failed"))
    return checks


class DosTest(unittest.TestCase):
    """A scenario judged on what one DOSBox start left behind; args is the command line."""

    args = None

    @classmethod
    def make_scratch(cls):
        cls.scratch = Path(tempfile.mkdtemp(prefix="rumorax-dos-"))
        os.chmod(cls.scratch, 0o755)
        cls.addClassCleanup(shutil.rmtree, cls.scratch, ignore_errors=True)
        cls.reference = PosixReference(cls.args.posix_door, cls.args.faketime, cls.scratch)

    def check(self, name, condition, detail=""):
        with self.subTest(name):
            detail = detail if len(detail) <= 160 else detail[:160] + "..."
            self.assertTrue(condition, detail)

    def same_as_posix(self, drop, bulletin):
        return self.reference.same(drop, bulletin)

    def started_well(self):
        """The start itself: DOSBox ran the batch to its end (and met the test on COM1)."""
        for name, condition, detail in self.harness:
            self.check(name, condition, detail)


def exited_zero(case):
    code = read(case / "EXIT.TXT")
    return code is not None and b"nonzero" not in code


def door(case):
    """Batch lines that run the door in the case's directory with standard output in a file."""
    return [f"cd \\{case}", "\\RUMORAX.COM > OUT.TXT",
            "if errorlevel 1 echo nonzero> EXIT.TXT", "cd \\"]


SAM = chain(b"42", b"SYSOP", b"Sam Sysop")
LONGEST = chain(b"7" * 32766, b"SYSOP", b"Sam Sysop")
WIDE = chain(b"7" * 600, b"SYSOP", b"Sam Sysop")  # three 512-byte blocks of bulletin


class AtTheConsole(DosTest):
    """The start as root, with a window and COM1: every case but the read-only bulletin."""

    @classmethod
    def setUpClass(cls):
        cls.make_scratch()
        drive = cls.drive = cls.scratch / "c"
        drive.mkdir()
        for name in ["RUMORAX.COM", "PROBE.COM", "CONSOLE.COM", "CRITICAL.COM"]:
            shutil.copy(cls.args.com_dir / name, drive / name)

        def case(name, drop=None, earlier=None):
            directory = drive / name
            directory.mkdir()
            if drop is not None:
                (directory / "CHAIN.TXT").write_bytes(drop)
            if earlier is not None:
                (directory / "RUMORAX.MSG").write_bytes(earlier)

        case("NORMAL", SAM, EARLIER)
        case("NODROP", None, EARLIER)
        case("SHORT", chain(b"42", b"SYSOP"), EARLIER)
        case("LONGEST", LONGEST)
        case("TOOLONG", chain(b"7" * 32767, b"SYSOP", b"Sam Sysop"), EARLIER)
        case("NOSPACE", chain(b"1" * 30000, b"A" * 30000, b"N" * 30000), EARLIER)
        case("NOSHELL", SAM)
        case("COM1", SAM)
        case("COM1FAIL")
        for setting in BREAK_SETTINGS:
            case(f"PROBE{setting}", SAM)
            case(f"PROBE{setting}/FAIL")
        case("KEYS")
        case("FULL")
        case("CRIT", SAM)

        # A 160 KiB floppy with room for two 512-byte blocks of a bulletin that needs three.
        floppy = cls.floppy = cls.scratch / "full.img"
        subprocess.run(["mformat", "-C", "-i", str(floppy), "-f", "160", "::"], check=True)
        (cls.scratch / "CHAIN.TXT").write_bytes(WIDE)
        subprocess.run(["mcopy", "-i", str(floppy), str(cls.scratch / "CHAIN.TXT"),
                        "::CHAIN.TXT"], check=True)
        free = free_bytes(floppy)
        (cls.scratch / "FILLER").write_bytes(b"\0" * (free - 1024))
        subprocess.run(["mcopy", "-i", str(floppy), str(cls.scratch / "FILLER"),
                        "::FILLER.BIN"], check=True)

        batch = ["\\CONSOLE.COM FAST"]
        for name in ["NORMAL", "NODROP", "SHORT", "LONGEST", "TOOLONG", "NOSPACE"]:
            batch += door(name)
        batch += ["set COMSPEC=C:\\NOPE.COM"] + door("NOSHELL") + ["set COMSPEC=Z:\\COMMAND.COM"]
        for setting in BREAK_SETTINGS:
            batch += probe_batch(setting)
        batch += ["cd \\CRIT", "\\CRITICAL.COM > OUT.TXT", "cd \\"]
        batch += [f"imgmount a {floppy} -t floppy", "a:", "C:\\RUMORAX.COM > C:\\FULL\\OUT.TXT",
                  "if errorlevel 1 echo nonzero> C:\\FULL\\EXIT.TXT", "c:", "imgmount -u a"]
        batch += [mark("COM1"), "cd \\COM1", "\\RUMORAX.COM > COM1",
                  "if errorlevel 1 echo nonzero> COM1", mark("SHELL"),
                  "Z:\\COMMAND.COM /C TYPE RUMORAX.MSG > COM1", "cd \\"]
        # Both standard streams on COM1, as a board's CTTY COM1 leaves them.
        batch += [mark("COM1-FAILURE"), "cd \\COM1FAIL", "\\RUMORAX.COM < COM1 > COM1",
                  "if errorlevel 1 echo nonzero> COM1", "cd \\"]
        for wait in KEY_WAITS:
            batch += key_wait_batch(wait)
        batch += [mark("END"), "\\CONSOLE.COM WAIT"]
        display = Display()
        try:
            cls.console = Console(display)
            cls.harness = run_dosbox(cls.scratch, drive, batch, console=cls.console)
        finally:
            display.close()
        com1 = cls.console.com1
        cls.got = sections(com1.output() if com1 else b"")

    def test_dosbox_ran_the_batch(self):
        self.started_well()

    def test_normal_run(self):
        c = self.drive / "NORMAL"
        bulletin = read(c / "RUMORAX.MSG") or b""
        self.check("normal run: exit code 0", exited_zero(c))
        self.check("normal run: sixteen CR LF lines, nothing after the last",
                   bulletin.count(b"\r\n") == 16 and bulletin.endswith(b"\x030 \r\n"))
        self.check("normal run: the bulletin is the POSIX build's for the same date and digits",
                   self.same_as_posix(SAM, bulletin))
        self.check("normal run: TYPE showed exactly the bulletin on standard output",
                   read(c / "OUT.TXT") == bulletin and bulletin != b"")

    def bad_drop_file(self, name, message, place, what):
        """A drop file the door cannot take: its report, exit code 0, the old bulletin kept."""
        c = self.drive / name
        out = read(c / "OUT.TXT")
        self.check(f"{what}: report", out == report(message, place), repr(out))
        self.check(f"{what}: exit code 0", exited_zero(c))
        self.check(f"{what}: earlier bulletin left as it was", read(c / "RUMORAX.MSG") == EARLIER)

    def test_missing_drop_file(self):
        self.bad_drop_file("NODROP", *DROP_FILE_FAILURES["NODROP"])

    def test_two_line_drop_file(self):
        self.bad_drop_file("SHORT", *DROP_FILE_FAILURES["SHORT"])

    def test_line_of_32767_characters(self):
        self.bad_drop_file("TOOLONG", *DROP_FILE_FAILURES["TOOLONG"])

    def test_three_lines_of_30000_characters(self):
        self.bad_drop_file("NOSPACE", b"Out of string space", places.readAlias,
                           "three lines of 30,000 characters")

    def test_line_of_32766_characters(self):
        c = self.drive / "LONGEST"
        bulletin = read(c / "RUMORAX.MSG") or b""
        self.check("line of 32,766 characters: fits and reaches the bulletin whole",
                   self.same_as_posix(LONGEST, bulletin) and read(c / "OUT.TXT") == bulletin)

    def test_missing_interpreter(self):
        c = self.drive / "NOSHELL"
        bulletin = read(c / "RUMORAX.MSG") or b""
        self.check("missing interpreter: report",
                   read(c / "OUT.TXT") == report(b"Illegal function call", places.startInterpreter),
                   repr(read(c / "OUT.TXT")))
        self.check("missing interpreter: exit code 0", exited_zero(c))
        self.check("missing interpreter: the bulletin is complete", self.same_as_posix(SAM, bulletin))

    def test_break_on(self):
        check_probe(self, self.drive / "PROBEON", "ON")

    def test_break_off(self):
        check_probe(self, self.drive / "PROBEOFF", "OFF")

    def test_page_on_com1(self):
        check_com1(self, SAM, self.drive / "COM1", self.got)

    def test_failure_with_both_streams_on_com1(self):
        out = self.got.get("COM1-FAILURE")
        self.check("failure with both streams on COM1: report, no key wait, exit code 0",
                   out == report(b"File not found", places.openDropFile), repr(out))

    def test_key_wait_keys_typed_ahead(self):
        check_key_wait(self, self.drive / "KEYS", KEY_WAITS[0], self.got,
                       self.console.seen[KEY_WAITS[0].name])

    def test_key_wait_extended_key(self):
        check_key_wait(self, self.drive / "KEYS", KEY_WAITS[1], self.got,
                       self.console.seen[KEY_WAITS[1].name])

    def test_full_disk(self):
        full = self.drive / "FULL"
        out = read(full / "OUT.TXT")
        self.check("full disk: report", out == report(b"Disk full", places.writeBulletin), repr(out))
        self.check("full disk: exit code 0", exited_zero(full))
        partial = subprocess.run(["mtype", "-i", str(self.floppy), "::RUMORAX.MSG"],
                                 stdout=subprocess.PIPE, check=False).stdout
        whole = self.reference.bulletin(WIDE, date_of(partial), 0, 0) if partial else b""
        self.check("full disk: the blocks written before stay on disk",
                   len(partial) >= 512 and whole.startswith(partial), f"{len(partial)} bytes")

    def test_disk_errors(self):
        check_disk_errors(self, self.drive / "CRIT")


# The errors INT 24h reports in DI, and the failure each must become whatever the call.
DISK_ERRORS = [
    (0x00, "write-protected disk", 70), (0x01, "unknown unit", 68), (0x02, "drive not ready", 71),
    (0x03, "unknown command", 57), (0x04, "CRC error", 72), (0x05, "bad request length", 57),
    (0x06, "seek error", 72), (0x07, "unknown media", 72), (0x08, "sector not found", 72),
    (0x09, "out of paper", 57), (0x0A, "write fault", 25), (0x0B, "read fault", 72),
    (0x0C, "general failure", 57), (0x0D, "sharing violation", 70), (0x0E, "lock violation", 70),
    (0x0F, "invalid disk change", 57),
]


def check_disk_errors(test, c):
    """Disk errors are failed by the door's INT 24h handler and reported by number."""
    lines = (read(c / "OUT.TXT") or b"").decode("latin-1").splitlines()
    results = {}
    for line in lines:
        words = line.split()
        results[tuple(words[:-4])] = (int(words[-3]), int(words[-1]))
    for error, what, number in DISK_ERRORS:
        got = {call: results.get((call, str(error))) for call in ("open", "create", "read", "write")}
        test.check(f"disk error, {what}: every file call fails with {number}, handler fails it",
                    all(result == (number, 3) for result in got.values()), repr(got))
    test.check("disk error where DOS allows only ignoring: the call still fails with 71",
                results.get(("write", "2", "ignore-only")) == (71, 0),
                repr(results.get(("write", "2", "ignore-only"))))


def probe_batch(setting):
    """PROBE.COM sets the break setting, then shows it and the handlers before the door, as
    the door's interpreter, after a normal run and after a failed one."""
    return [f"cd \\PROBE{setting}", f"\\PROBE.COM BREAK={setting} > BEFORE.TXT",
            "if errorlevel 3 echo three> PEXIT.TXT", "set COMSPEC=C:\\PROBE.COM",
            "\\RUMORAX.COM > OUT.TXT", "if errorlevel 1 echo nonzero> EXIT.TXT",
            "set COMSPEC=Z:\\COMMAND.COM", "\\PROBE.COM > AFTER.TXT",
            "cd FAIL", "\\RUMORAX.COM > OUT.TXT", "if errorlevel 1 echo nonzero> EXIT.TXT",
            "cd ..", "\\PROBE.COM > AFTERF.TXT", "cd \\"]


def check_probe(test, c, setting):
    """The child gets the tail, the break setting and the handlers found at start, and finds
    them again after the door, whether its run went well or failed."""
    label = f"BREAK {setting}"
    before = parse_probe(read(c / "BEFORE.TXT"))
    child = parse_probe(read(c / "OUT.TXT"))
    on = setting.lower().encode()

    def as_found(probe):
        return probe.get("break") == on and before.get("int23") is not None and all(
            probe.get(vector) == before.get(vector) for vector in ["int23", "int24"])

    test.check(f"{label}: PROBE set it and the batch sees PROBE's exit code (harness check)",
                before.get("break") == on and b"three" in (read(c / "PEXIT.TXT") or b""))
    test.check(f"{label}: the interpreter's tail is count 19, \"/C TYPE RUMORAX.MSG\" and CR",
                child.get("tail") == b"\x13/C TYPE RUMORAX.MSG\r", repr(child.get("tail")))
    test.check(f"{label}: the interpreter runs with the setting and handlers found at start",
                as_found(child), f"before {before}, child {child}")
    room = int(child.get("memory", b"0"), 16)
    test.check(f"{label}: the interpreter gets all memory but the door's 64 KiB",
                room >= int(before.get("memory", b"0"), 16) - 0x1000 - 0x40, f"{room:#x}")
    test.check(f"{label}: start-up code runs static constructors",
                before.get("constructed") == b"yes")
    test.check(f"{label}: the interpreter's exit code 3 is not the door's", exited_zero(c))
    failed = c / "FAIL"
    test.check(f"{label}: the failed run reported and exited 0",
                read(failed / "OUT.TXT") == report(b"File not found", places.openDropFile)
                and exited_zero(failed), repr(read(failed / "OUT.TXT")))
    for what, name in [("a normal run", "AFTER.TXT"), ("a failed run", "AFTERF.TXT")]:
        after = parse_probe(read(c / name))
        test.check(f"{label}: setting and handlers as found after {what}", as_found(after),
                    f"before {before}, after {after}")


def mark(name):
    """A batch line that tells the test on COM1 where the batch is."""
    return f"echo =={name}==> COM1"


def sections(serial):
    """What came on COM1, cut at the marker lines: name -> what followed it."""
    parts = re.split(rb"==([A-Z0-9-]+)==\r\n", serial)
    return {parts[i].decode(): parts[i + 1] for i in range(1, len(parts) - 1, 2)}


def check_com1(test, drop, c, got):
    """The door with standard output on COM1, a character device that is not the console."""
    bulletin = read(c / "RUMORAX.MSG") or b""
    page = got.get("COM1")
    test.check("page on COM1: exactly the bulletin, the POSIX build's for the same date and digits",
                page == bulletin and test.same_as_posix(drop, bulletin),
                f"{len(page or b'')} of {len(bulletin)} bytes")
    test.check("page on COM1: what the shell's own TYPE sends there",
               page is not None and page == got.get("SHELL"), repr((page or b"")[-40:]))


class KeyWait:
    """A failure at the console, the keys typed ahead of its prompt and the one that ends it."""

    def __init__(self, name, typed_ahead, key, what):
        self.name, self.typed_ahead, self.key, self.what = name, typed_ahead, key, what


BREAK_SETTINGS = ["ON", "OFF"]
KEY_WAITS = [KeyWait("TYPED", ["x", "F2", "y"], "a", "keys typed ahead, ended by a plain key"),
             KeyWait("EXTENDED", [], "F1", "nothing typed ahead, ended by an extended key")]


def key_wait_batch(wait):
    """The door without a drop file at the console, from a clear screen so that only this
    run's report can be on it; the screen and what the next program finds are kept after."""
    return ["cd \\KEYS", "cls", mark(wait.name), "\\CONSOLE.COM WAIT", "\\RUMORAX.COM",
            "if errorlevel 1 echo nonzero> COM1", mark(f"AFTER-{wait.name}"),
            f"\\CONSOLE.COM SCREEN > {wait.name}.SCR", f"\\PROBE.COM > {wait.name}.KEY", "cd \\"]


class Console:
    """The test's side of the root batch while it runs: the keys typed at each key wait, what
    only this side can see (kept by key wait, as checks for its test to judge), and the end of
    the batch let go."""

    def __init__(self, display):
        self.display = display
        self.com1 = None
        self.seen = {wait.name: [] for wait in KEY_WAITS}

    def run(self, com1):
        self.com1 = com1
        for wait in KEY_WAITS:
            self.key_wait(wait)
        end = com1.wait_for(b"==END==\r\n")
        if end is not None and com1.wait_for(ENQ, end) is not None:
            com1.connection.sendall(b"e")

    def key_wait(self, wait):
        com1 = self.com1

        def check(name, condition, detail=""):
            self.seen[wait.name].append((name, condition, detail))

        at = com1.wait_for(f"=={wait.name}==\r\n".encode())
        ready = at is not None and com1.wait_for(ENQ, at) is not None
        typed = ready and all(self.display.type(key) for key in wait.typed_ahead)
        expected = str(len(wait.typed_ahead)).encode()
        deadline = time.monotonic() + STEP_SECONDS
        in_buffer = None
        while typed and in_buffer != expected and time.monotonic() < deadline:
            in_buffer = com1.ask(b"?")
            if in_buffer is None:
                break
            time.sleep(0.02)
        if wait.typed_ahead:
            check(f"key wait ({wait.what}): the keys reached the keyboard buffer first "
                  "(harness check)", in_buffer == expected, repr(in_buffer))
        if ready:
            com1.connection.sendall(b"k")
        # The door must have reached its prompt before the key that ends the wait is typed,
        # and must still be there for keys typed ahead to count as discarded.
        time.sleep(STILL_WAITING_SECONDS)
        after = f"==AFTER-{wait.name}==".encode()
        check(f"key wait ({wait.what}): still waiting {STILL_WAITING_SECONDS} s later",
              ready and after not in com1.output()[at:])
        check(f"key wait ({wait.what}): one key typed ends it",
              ready and self.display.type(wait.key) and com1.wait_for(after, at) is not None)


def check_key_wait(test, keys, wait, got, seen):
    for name, condition, detail in seen:
        test.check(name, condition, detail)
    cells = (read(keys / f"{wait.name}.SCR") or b"")[::2].decode("cp437")
    screen = "\n".join(cells[row * 80:row * 80 + 80].rstrip() for row in range(25))
    prompt = (f"File not found in module RUMORAX  at address {places.openDropFile.decode()}\n\n"
              "Hit any key to return to system")
    test.check(f"key wait ({wait.what}): report and prompt at the console", prompt in screen,
                " | ".join(line for line in screen.splitlines() if line))
    left = parse_probe(read(keys / f"{wait.name}.KEY"))
    test.check(f"key wait ({wait.what}): nothing left for the next program",
                left.get("key") == b"no", repr(read(keys / f"{wait.name}.KEY")))
    section = got.get(wait.name)
    test.check(f"key wait ({wait.what}): exit code 0",
                section is not None and b"nonzero" not in section, repr(section))


class AsAnOrdinaryUser(DosTest):
    """The second start, as an ordinary user: only then does a file without write permission
    stay read-only for DOSBox."""

    @classmethod
    def setUpClass(cls):
        cls.make_scratch()
        drive = cls.scratch / "ro"
        case = cls.case = drive / "RO"
        case.mkdir(parents=True)
        shutil.copy(cls.args.com_dir / "RUMORAX.COM", drive / "RUMORAX.COM")
        (case / "CHAIN.TXT").write_bytes(SAM)
        (case / "RUMORAX.MSG").write_bytes(EARLIER)
        for path in [drive, case, case / "CHAIN.TXT", case / "RUMORAX.MSG"]:
            os.chown(path, UNPRIVILEGED, UNPRIVILEGED)
        os.chmod(case / "RUMORAX.MSG", 0o444)
        cls.harness = run_dosbox(cls.scratch, drive, door("RO"), user=UNPRIVILEGED)

    def test_read_only_bulletin(self):
        self.started_well()
        out = read(self.case / "OUT.TXT")
        self.check("read-only bulletin: report",
                   out == report(b"Path/File access error", places.createBulletin), repr(out))
        self.check("read-only bulletin: exit code 0", exited_zero(self.case))
        self.check("read-only bulletin: left as it was",
                   read(self.case / "RUMORAX.MSG") == EARLIER)


def main():
    parser = argparse.ArgumentParser(description=__doc__, add_help=False)
    parser.add_argument("--com-dir", required=True, type=Path, help="holds RUMORAX.COM, PROBE.COM")
    parser.add_argument("--posix-door", required=True, help="the POSIX build's rumorax")
    parser.add_argument("--faketime", required=True, help="the path of libfaketime.so.1")
    args, rest = parser.parse_known_args()
    args.posix_door = str(Path(args.posix_door).resolve())
    args.com_dir = args.com_dir.resolve()
    DosTest.args = args
    unittest.main(argv=sys.argv[:1] + rest, verbosity=2)


if __name__ == "__main__":
    main()
