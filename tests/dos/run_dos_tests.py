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
from pathlib import Path

from doslib import (DROP_FILE_FAILURES, EARLIER, Suite as Checks, chain, date_of, free_bytes,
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


class Suite(Checks):
    def run_dosbox(self, drive, batch, user=None, console=None):
        """One DOSBox start for the batch; console, given a Display and a Com1, runs meanwhile."""
        (drive / "RUN.BAT").write_bytes("".join(line + "\r\n" for line in batch).encode())
        home = Path(tempfile.mkdtemp(dir=self.scratch))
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
        if console is not None:
            try:
                console.run(Com1(listener))
            except OSError as error:
                self.check("DOSBox connected COM1 to the test's port", False, str(error))
            finally:
                listener.close()
            if console.com1 is None or console.com1.lost:
                dosbox.kill()  # its batch waits on COM1 for what will not come
        code = dosbox.wait()
        self.check(f"DOSBox finished its batch ({drive.name})", code == 0,
                   f"exit {code}: the program hung or DOSBox failed")


def exited_zero(case):
    code = read(case / "EXIT.TXT")
    return code is not None and b"nonzero" not in code


def door(case):
    """Batch lines that run the door in the case's directory with standard output in a file."""
    return [f"cd \\{case}", "\\RUMORAX.COM > OUT.TXT",
            "if errorlevel 1 echo nonzero> EXIT.TXT", "cd \\"]


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--com-dir", required=True, type=Path, help="holds RUMORAX.COM, PROBE.COM")
    parser.add_argument("--posix-door", required=True, help="the POSIX build's rumorax")
    parser.add_argument("--faketime", required=True, help="the path of libfaketime.so.1")
    args = parser.parse_args()
    args.posix_door = str(Path(args.posix_door).resolve())
    args.com_dir = args.com_dir.resolve()

    scratch = Path(tempfile.mkdtemp(prefix="rumorax-dos-"))
    os.chmod(scratch, 0o755)
    try:
        suite = Suite(args, scratch)
        run_cases(suite, args, scratch)
    finally:
        shutil.rmtree(scratch, ignore_errors=True)
    return suite.summary()


def run_cases(suite, args, scratch):
    drive = scratch / "c"
    drive.mkdir()
    for name in ["RUMORAX.COM", "PROBE.COM", "CONSOLE.COM"]:
        shutil.copy(args.com_dir / name, drive / name)

    def case(name, drop=None, earlier=None):
        directory = drive / name
        directory.mkdir()
        if drop is not None:
            (directory / "CHAIN.TXT").write_bytes(drop)
        if earlier is not None:
            (directory / "RUMORAX.MSG").write_bytes(earlier)
        return directory

    sam = chain(b"42", b"SYSOP", b"Sam Sysop")
    longest = chain(b"7" * 32766, b"SYSOP", b"Sam Sysop")
    cases = {
        "NORMAL": case("NORMAL", sam, EARLIER),
        "NODROP": case("NODROP", None, EARLIER),
        "SHORT": case("SHORT", chain(b"42", b"SYSOP"), EARLIER),
        "LONGEST": case("LONGEST", longest),
        "TOOLONG": case("TOOLONG", chain(b"7" * 32767, b"SYSOP", b"Sam Sysop"), EARLIER),
        "NOSPACE": case("NOSPACE", chain(b"1" * 30000, b"A" * 30000, b"N" * 30000), EARLIER),
        "NOSHELL": case("NOSHELL", sam),
        "COM1": case("COM1", sam),
        "COM1FAIL": case("COM1FAIL"),
    }
    for setting in BREAK_SETTINGS:
        case(f"PROBE{setting}", sam)
        case(f"PROBE{setting}/FAIL")
    keys = case("KEYS")
    full = case("FULL")
    critical = case("CRIT", sam)
    shutil.copy(args.com_dir / "CRITICAL.COM", drive / "CRITICAL.COM")

    # A 160 KiB floppy with room for two 512-byte blocks of a bulletin that needs three.
    wide = chain(b"7" * 600, b"SYSOP", b"Sam Sysop")
    floppy = scratch / "full.img"
    subprocess.run(["mformat", "-C", "-i", str(floppy), "-f", "160", "::"], check=True)
    (scratch / "CHAIN.TXT").write_bytes(wide)
    subprocess.run(["mcopy", "-i", str(floppy), str(scratch / "CHAIN.TXT"), "::CHAIN.TXT"],
                   check=True)
    free = free_bytes(floppy)
    (scratch / "FILLER").write_bytes(b"\0" * (free - 1024))
    subprocess.run(["mcopy", "-i", str(floppy), str(scratch / "FILLER"), "::FILLER.BIN"],
                   check=True)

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
        console = Console(suite, display)
        suite.run_dosbox(drive, batch, console=console)
    finally:
        display.close()

    c = cases["NORMAL"]
    bulletin = read(c / "RUMORAX.MSG") or b""
    suite.check("normal run: exit code 0", exited_zero(c))
    suite.check("normal run: sixteen CR LF lines, nothing after the last",
                bulletin.count(b"\r\n") == 16 and bulletin.endswith(b"\x030 \r\n"))
    suite.check("normal run: the bulletin is the POSIX build's for the same date and digits",
                suite.same_as_posix(sam, bulletin))
    suite.check("normal run: TYPE showed exactly the bulletin on standard output",
                read(c / "OUT.TXT") == bulletin and bulletin != b"")

    failures = DROP_FILE_FAILURES + [
        ("NOSPACE", b"Out of string space", places.readAlias, "three lines of 30,000 characters"),
    ]
    for name, message, place, what in failures:
        c = cases[name]
        out = read(c / "OUT.TXT")
        suite.check(f"{what}: report", out == report(message, place), repr(out))
        suite.check(f"{what}: exit code 0", exited_zero(c))
        suite.check(f"{what}: earlier bulletin left as it was", read(c / "RUMORAX.MSG") == EARLIER)

    c = cases["LONGEST"]
    bulletin = read(c / "RUMORAX.MSG") or b""
    suite.check("line of 32,766 characters: fits and reaches the bulletin whole",
                suite.same_as_posix(longest, bulletin) and read(c / "OUT.TXT") == bulletin)

    c = cases["NOSHELL"]
    bulletin = read(c / "RUMORAX.MSG") or b""
    suite.check("missing interpreter: report",
                read(c / "OUT.TXT") == report(b"Illegal function call", places.startInterpreter),
                repr(read(c / "OUT.TXT")))
    suite.check("missing interpreter: exit code 0", exited_zero(c))
    suite.check("missing interpreter: the bulletin is complete", suite.same_as_posix(sam, bulletin))

    for setting in BREAK_SETTINGS:
        check_probe(suite, drive / f"PROBE{setting}", setting)
    got = sections(console.com1.output() if console.com1 else b"")
    check_com1(suite, sam, cases["COM1"], got)
    for wait in KEY_WAITS:
        check_key_wait(suite, keys, wait, got)

    out = read(full / "OUT.TXT")
    suite.check("full disk: report", out == report(b"Disk full", places.writeBulletin), repr(out))
    suite.check("full disk: exit code 0", exited_zero(full))
    partial = subprocess.run(["mtype", "-i", str(floppy), "::RUMORAX.MSG"], stdout=subprocess.PIPE,
                             check=False).stdout
    whole = suite.posix_bulletin(wide, date_of(partial), 0, 0) if partial else b""
    suite.check("full disk: the blocks written before stay on disk",
                len(partial) >= 512 and whole.startswith(partial), f"{len(partial)} bytes")

    check_disk_errors(suite, critical)
    check_read_only(suite, scratch, args, sam)


# The errors INT 24h reports in DI, and the failure each must become whatever the call.
DISK_ERRORS = [
    (0x00, "write-protected disk", 70), (0x01, "unknown unit", 68), (0x02, "drive not ready", 71),
    (0x03, "unknown command", 57), (0x04, "CRC error", 72), (0x05, "bad request length", 57),
    (0x06, "seek error", 72), (0x07, "unknown media", 72), (0x08, "sector not found", 72),
    (0x09, "out of paper", 57), (0x0A, "write fault", 25), (0x0B, "read fault", 72),
    (0x0C, "general failure", 57), (0x0D, "sharing violation", 70), (0x0E, "lock violation", 70),
    (0x0F, "invalid disk change", 57),
]


def check_disk_errors(suite, c):
    """Disk errors are failed by the door's INT 24h handler and reported by number."""
    lines = (read(c / "OUT.TXT") or b"").decode("latin-1").splitlines()
    results = {}
    for line in lines:
        words = line.split()
        results[tuple(words[:-4])] = (int(words[-3]), int(words[-1]))
    for error, what, number in DISK_ERRORS:
        got = {call: results.get((call, str(error))) for call in ("open", "create", "read", "write")}
        suite.check(f"disk error, {what}: every file call fails with {number}, handler fails it",
                    all(result == (number, 3) for result in got.values()), repr(got))
    suite.check("disk error where DOS allows only ignoring: the call still fails with 71",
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


def check_probe(suite, c, setting):
    """The child gets the tail, the break setting and the handlers found at start, and finds
    them again after the door, whether its run went well or failed."""
    label = f"BREAK {setting}"
    before = parse_probe(read(c / "BEFORE.TXT"))
    child = parse_probe(read(c / "OUT.TXT"))
    on = setting.lower().encode()

    def as_found(probe):
        return probe.get("break") == on and before.get("int23") is not None and all(
            probe.get(vector) == before.get(vector) for vector in ["int23", "int24"])

    suite.check(f"{label}: PROBE set it and the batch sees PROBE's exit code (harness check)",
                before.get("break") == on and b"three" in (read(c / "PEXIT.TXT") or b""))
    suite.check(f"{label}: the interpreter's tail is count 19, \"/C TYPE RUMORAX.MSG\" and CR",
                child.get("tail") == b"\x13/C TYPE RUMORAX.MSG\r", repr(child.get("tail")))
    suite.check(f"{label}: the interpreter runs with the setting and handlers found at start",
                as_found(child), f"before {before}, child {child}")
    room = int(child.get("memory", b"0"), 16)
    suite.check(f"{label}: the interpreter gets all memory but the door's 64 KiB",
                room >= int(before.get("memory", b"0"), 16) - 0x1000 - 0x40, f"{room:#x}")
    suite.check(f"{label}: start-up code runs static constructors",
                before.get("constructed") == b"yes")
    suite.check(f"{label}: the interpreter's exit code 3 is not the door's", exited_zero(c))
    failed = c / "FAIL"
    suite.check(f"{label}: the failed run reported and exited 0",
                read(failed / "OUT.TXT") == report(b"File not found", places.openDropFile)
                and exited_zero(failed), repr(read(failed / "OUT.TXT")))
    for what, name in [("a normal run", "AFTER.TXT"), ("a failed run", "AFTERF.TXT")]:
        after = parse_probe(read(c / name))
        suite.check(f"{label}: setting and handlers as found after {what}", as_found(after),
                    f"before {before}, after {after}")


def mark(name):
    """A batch line that tells the test on COM1 where the batch is."""
    return f"echo =={name}==> COM1"


def sections(serial):
    """What came on COM1, cut at the marker lines: name -> what followed it."""
    parts = re.split(rb"==([A-Z0-9-]+)==\r\n", serial)
    return {parts[i].decode(): parts[i + 1] for i in range(1, len(parts) - 1, 2)}


def check_com1(suite, drop, c, got):
    """The door with standard output on COM1, a character device that is not the console."""
    bulletin = read(c / "RUMORAX.MSG") or b""
    page = got.get("COM1")
    suite.check("page on COM1: exactly the bulletin, the POSIX build's for the same date and digits",
                page == bulletin and suite.same_as_posix(drop, bulletin),
                f"{len(page or b'')} of {len(bulletin)} bytes")
    suite.check("page on COM1: what the shell's own TYPE sends there",
                page is not None and page == got.get("SHELL"), repr((page or b"")[-40:]))
    out = got.get("COM1-FAILURE")
    suite.check("failure with both streams on COM1: report, no key wait, exit code 0",
                out == report(b"File not found", places.openDropFile), repr(out))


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
    """The test's side of the root batch while it runs: the keys typed at each key wait, the
    checks only this side can make, and the end of the batch let go."""

    def __init__(self, suite, display):
        self.suite = suite
        self.display = display
        self.com1 = None

    def run(self, com1):
        self.com1 = com1
        for wait in KEY_WAITS:
            self.key_wait(wait)
        end = com1.wait_for(b"==END==\r\n")
        if end is not None and com1.wait_for(ENQ, end) is not None:
            com1.connection.sendall(b"e")

    def key_wait(self, wait):
        com1, check = self.com1, self.suite.check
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


def check_key_wait(suite, keys, wait, got):
    cells = (read(keys / f"{wait.name}.SCR") or b"")[::2].decode("cp437")
    screen = "\n".join(cells[row * 80:row * 80 + 80].rstrip() for row in range(25))
    prompt = (f"File not found in module RUMORAX  at address {places.openDropFile.decode()}\n\n"
              "Hit any key to return to system")
    suite.check(f"key wait ({wait.what}): report and prompt at the console", prompt in screen,
                " | ".join(line for line in screen.splitlines() if line))
    left = parse_probe(read(keys / f"{wait.name}.KEY"))
    suite.check(f"key wait ({wait.what}): nothing left for the next program",
                left.get("key") == b"no", repr(read(keys / f"{wait.name}.KEY")))
    section = got.get(wait.name)
    suite.check(f"key wait ({wait.what}): exit code 0",
                section is not None and b"nonzero" not in section, repr(section))


def check_read_only(suite, scratch, args, drop):
    """A bulletin without write permission, with DOSBox as an ordinary user."""
    drive = scratch / "ro"
    case = drive / "RO"
    case.mkdir(parents=True)
    shutil.copy(args.com_dir / "RUMORAX.COM", drive / "RUMORAX.COM")
    (case / "CHAIN.TXT").write_bytes(drop)
    (case / "RUMORAX.MSG").write_bytes(EARLIER)
    for path in [drive, case, case / "CHAIN.TXT"]:
        os.chown(path, UNPRIVILEGED, UNPRIVILEGED)
    os.chown(case / "RUMORAX.MSG", UNPRIVILEGED, UNPRIVILEGED)
    os.chmod(case / "RUMORAX.MSG", 0o444)
    suite.run_dosbox(drive, door("RO"), user=UNPRIVILEGED)
    out = read(case / "OUT.TXT")
    suite.check("read-only bulletin: report",
                out == report(b"Path/File access error", places.createBulletin), repr(out))
    suite.check("read-only bulletin: exit code 0", exited_zero(case))
    suite.check("read-only bulletin: left as it was", read(case / "RUMORAX.MSG") == EARLIER)


if __name__ == "__main__":
    sys.exit(main())
