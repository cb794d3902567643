#!/usr/bin/env python3
"""Runs RUMNODE.COM under DOSBox with the caller on its COM1 and checks what the caller got.

DOSBox's COM1 is a nullmodem that listens on a port of 127.0.0.1; the test is the caller, a
scripted telnet session (tests/support/telnet_session.py) that connects to it. Each batch is
one DOSBox start: the batch waits for the caller (STANDIN WAIT), echoes a marker to COM1
before each case, and runs RUMNODE in the case's directory with its standard output in
OUT.TXT. The drop-file cases run the stand-in door (STANDIN.COM, as RUMORAX.COM beside a copy
of RUMNODE in C:\\STAND), which keeps the CHAIN.TXT it was given; the page cases run the real
door beside RUMNODE in C:\\. A hang-up would be the caller closing its socket: DOSBox drops the
carrier only where it was raised, which DOSBox's nullmodem never does, so the hang-up cases
run in a second start with the tests' own FOSSIL (TESTFOS.COM) loaded first: it reports the
carrier lost once the caller sends 04h, and counts its calls, so the FOSSIL's use is shown.
The page, the failure key and /PAUSE run through it too. The runner is a unittest program:
each start is a class's setUpClass, and each case of it a named test. Every wait has a limit.
"""
import argparse
import os
import re
import shutil
import socket
import subprocess
import sys
import tempfile
import time
import unittest
from functools import partial
from pathlib import Path

HERE = Path(__file__).resolve().parent
ROOT = HERE.parents[3]
sys.path.insert(0, str(ROOT / "tests" / "dos"))
sys.path.insert(0, str(ROOT / "tests" / "support"))
from doslib import Suite as Checks, chain, places, read, report  # noqa: E402
from received_page import Failed  # noqa: E402
from screen import CallerScreen  # noqa: E402
from telnet_session import TelnetSession  # noqa: E402

DOSBOX_SECONDS = 90
CALL_SECONDS = 60
CAPTURED = ROOT.parent / "shared" / "boards" / "captured"
PROMPT = b"Hit any key to return to system"
HANG_UP = b"\x04"  # TESTFOS.COM drops the carrier on it
STAND_IN_PAGE = b"\x031Stand-in \x032door\r\n!\x033nine\r\n"
NOW = time.time()
MADE_MARK = time.mktime((1980, 1, 1, 0, 0, 0, 0, 0, -1))  # the CHAIN.TXT RUMNODE made


def ansi(page):
    """The heart codes as the shared rule turns them into colours (tools/common/hearts.h)."""
    colours = [7, 11, 14, 5, 31, 2, 12, 9, 6, 3]
    pc_to_ansi = "04261537"
    out, coloured, i = bytearray(), False, 0
    while i < len(page):
        if page[i] == 3 and i + 1 < len(page) and chr(page[i + 1]).isdigit():
            a = colours[page[i + 1] - 48]
            seq = "\x1b[0" + (";1" if a & 8 else "") + ";3" + pc_to_ansi[a & 7]
            seq += (";4" + pc_to_ansi[(a >> 4) & 7]) if (a >> 4) & 7 else ""
            out += (seq + "m").encode()
            coloured, i = True, i + 2
            continue
        out.append(page[i])
        i += 1
    return bytes(out) + (b"\x1b[0m" if coloured else b"")


def strip(page):
    return re.sub(rb"\x03[0-9]", b"", page)


def made(user, alias, real, flag):
    return chain(user, alias, real, *[b""] * 10, flag)


def lines(*values):
    return b"".join(v + b"\r\n" for v in values)


def door32(emulation, user=b"7", real=b"Rita Real", alias=b"rita"):
    return lines(b"1", b"0", b"38400", b"Some BBS", user, real, alias, b"100", b"60", emulation,
                 b"1")


def door_sys(graphics, port=b"COM1:", alias=b"tex", user=b"31"):
    values = [port] + [b"x"] * 8 + [b"Tex Real"] + [b"x"] * 9 + [graphics] + [b"x"] * 5
    values += [user] + [b"x"] * 9 + [alias]
    return lines(*values)


def dorinfo(first, last, graphics, port=b"COM1"):
    return lines(b"BBS", b"SYS", b"OP", port, b"38400 BAUD,N,8,1", b"0", first, last, b"Town",
                 graphics, b"100", b"60")


# name: (files {name: (bytes, age in seconds)}, RUMNODE's arguments, the CHAIN.TXT the door
# must have been given (None: none, the door not run), what the caller's page is, error text)
def table():
    sbbs = CAPTURED / "sbbs"
    cases = {
        "CHAINANS": ({"CHAIN.TXT": (made(b"42", b"sam", b"Sam Sysop", b"1"), 0)}, "/COM1",
                     made(b"42", b"sam", b"Sam Sysop", b"1"), ansi),
        "CHAINPLN": ({"CHAIN.TXT": (made(b"42", b"sam", b"Sam Sysop", b"0"), 0)}, "/COM1",
                     made(b"42", b"sam", b"Sam Sysop", b"0"), strip),
        "D32ANSI": ({"DOOR32.SYS": (door32(b"1"), 0)}, "/COM1",
                    made(b"7", b"rita", b"Rita Real", b"1"), ansi),
        "D32AVT": ({"DOOR32.SYS": (door32(b"2"), 0)}, "/COM1",
                   made(b"7", b"rita", b"Rita Real", b"1"), ansi),
        "D32MAX": ({"DOOR32.SYS": (door32(b" 4 "), 0)}, "/COM1",
                   made(b"7", b"rita", b"Rita Real", b"1"), ansi),
        "D32ASCII": ({"DOOR32.SYS": (door32(b"0"), 0)}, "/COM1",
                     made(b"7", b"rita", b"Rita Real", b"0"), strip),
        "DSYSGR": ({"DOOR.SYS": (door_sys(b"gr"), 0)}, "", made(b"31", b"tex", b"Tex Real", b"1"),
                   ansi),
        "DSYSBLNK": ({"DOOR.SYS": (door_sys(b" " * 17 + b"GR"), 0)}, "",
                     made(b"31", b"tex", b"Tex Real", b"1"), ansi),
        "DSYSNG": ({"DOOR.SYS": (door_sys(b"NG"), 0)}, "", made(b"31", b"tex", b"Tex Real", b"0"),
                   strip),
        "DSYSGRX": ({"DOOR.SYS": (door_sys(b"GRX"), 0)}, "",
                    made(b"31", b"tex", b"Tex Real", b"0"), strip),
        "DORANSI": ({"DORINFO1.DEF": (dorinfo(b"ANN", b"OTHER", b"2"), 0)}, "",
                    made(b"", b"ANN OTHER", b"ANN OTHER", b"1"), ansi),
        "DORPLAIN": ({"DORINFO1.DEF": (dorinfo(b"TEX", b"", b"0"), 0)}, "",
                     made(b"", b"TEX", b"TEX", b"0"), strip),
        "RAW": ({"CHAIN.TXT": (made(b"42", b"sam", b"Sam Sysop", b"1"), 0)}, "/COM1 /RAW",
                made(b"42", b"sam", b"Sam Sysop", b"1"), lambda page: page),
        # Stale files: the newest is this run's, the usual order only among one run's files.
        "STALE": ({"DOOR32.SYS": (door32(b"1", user=b"2", real=b"Ann Old"), 3600),
                   "DORINFO1.DEF": (dorinfo(b"TEX", b"NEW", b"0"), 0)}, "",
                  made(b"", b"TEX NEW", b"TEX NEW", b"0"), strip),
        "SAMERUN": ({"DOOR.SYS": (door_sys(b"GR"), 0),
                     "DOOR32.SYS": (door32(b"1"), 1)}, "/COM1",
                    made(b"7", b"rita", b"Rita Real", b"1"), ansi),
        "MARKED": ({"CHAIN.TXT": (made(b"9", b"old", b"Old Caller", b"1"), NOW - MADE_MARK),
                    "DOOR.SYS": (door_sys(b"NG"), 0)}, "",
                   made(b"31", b"tex", b"Tex Real", b"0"), strip),
        "NODE2": ({"DORINFO1.DEF": (dorinfo(b"ONE", b"", b"0"), 0),
                   "DORINFO2.DEF": (dorinfo(b"TWO", b"", b"0"), 0)}, "/NODE:2",
                  made(b"", b"TWO", b"TWO", b"0"), strip),
        "TWODOR": ({"DORINFO1.DEF": (dorinfo(b"ONE", b"", b"0"), 0),
                    "DORINFO2.DEF": (dorinfo(b"TWO", b"", b"0"), 0)}, "", None,
                   b"cannot tell which DORINFOn.DEF is this caller's"),
        "NONE": ({}, "", None, b"no drop file here"),
        "LOCAL": ({"DOOR.SYS": (door_sys(b"GR", port=b"COM0:"), 0)}, "", None,
                  b"DOOR.SYS names no COM port"),
        "BADOPT": ({"DOOR.SYS": (door_sys(b"GR"), 0)}, "/FAST", None, b"unknown option /FAST"),
        "NAMED": ({"DOOR.SYS": (door_sys(b"GR"), 0),
                   "CHAIN.TXT": (made(b"9", b"old", b"Old Caller", b"1"), 0)},
                  "C:\\STAND\\NAMED\\DOOR.SYS", made(b"31", b"tex", b"Tex Real", b"1"), ansi),
        # The file read whole: lines ending in LF or a lone CR, a value longer than any
        # block copied byte for byte, a file too big to read whole.
        "DSYSLF": ({"DOOR.SYS": (door_sys(b"GR").replace(b"\r\n", b"\n"), 0)}, "",
                   made(b"31", b"tex", b"Tex Real", b"1"), ansi),
        "DSYSCR": ({"DOOR.SYS": (door_sys(b"GR").replace(b"\r\n", b"\r"), 0)}, "",
                   made(b"31", b"tex", b"Tex Real", b"1"), ansi),
        "LONGNAME": ({"DOOR32.SYS": (door32(b"0", real=b"Rita " + b"R" * 1500), 0)}, "/COM1",
                     made(b"7", b"rita", b"Rita " + b"R" * 1500, b"0"), strip),
        "HUGE": ({"DOOR.SYS": (door_sys(b"GR") + b"x\r\n" * 11000, 0)}, "", None,
                 b"DOOR.SYS is 32 KiB or more"),
        "MADENAME": ({"CHAIN.TXT": (made(b"9", b"old", b"Old Caller", b"1"), NOW - MADE_MARK)},
                     "/COM1 CHAIN.TXT", None, b"made by RUMNODE for an earlier run"),
    }
    if (sbbs / "gap31-tex-DOOR.SYS").exists():
        cases["GAP31"] = ({"DOOR.SYS": ((sbbs / "gap31-tex-DOOR.SYS").read_bytes(), 0)}, "",
                          made(b"3", b"", b"Tex Plain", b"0"), strip)
        cases["GAP52"] = ({"DOOR.SYS": ((sbbs / "gap52-ann-DOOR.SYS").read_bytes(), 0)}, "",
                          made(b"2", b"Ann Othe", b"Ann Other", b"1"), ansi)
    cases.update(finding_cases())
    return cases


FINDING = HERE.parent / "drop_file_finding.txt"
FINDING_WHAT = {}  # a finding case's directory name: the row's words, for its test's name


def finding_cases():
    """The rows of the table both halves run (its header says how a row reads), each file with
    a user number or first name of its own, so the CHAIN.TXT the door got tells which was used."""
    cases = {}
    rows = [line.split(" | ") for line in FINDING.read_text().splitlines()
            if line and not line.startswith("#")]
    for number, (what, files, node, posix, dos) in enumerate(rows, 1):
        dos = posix if dos == "=" else dos
        if dos == "-":
            continue
        written, chains = {}, {}
        for index, file in enumerate([] if files == "-" else files.split(", "), 1):
            name, age = file.split(" ")
            user = str(100 + index).encode()
            upper = name.upper()
            if age == "made":
                data = made(user, b"old", b"Old Caller", b"0")
                written[name] = (data, NOW - MADE_MARK)
                continue
            if upper == "CHAIN.TXT":
                data = made(user, b"cat", b"Cat Chain", b"0")
                chains[upper] = data
            elif upper == "DOOR32.SYS":
                data, chains[upper] = door32(b"0", user=user), made(user, b"rita", b"Rita Real", b"0")
            elif upper == "DOOR.SYS":
                data, chains[upper] = door_sys(b"NG", user=user), made(user, b"tex", b"Tex Real", b"0")
            elif re.fullmatch(r"DORINFO.\.DEF", upper):
                first = b"ANN" + user
                data, chains[upper] = dorinfo(first, b"", b"0"), made(b"", first, first, b"0")
            else:
                data = b"1\r\n"
            written[name] = (data, int(age))
        FINDING_WHAT[f"FIND{number:02}"] = f"FIND{number:02} {what}"
        arguments = "/COM1" + ("" if node == "-" else f" /NODE:{node}")
        if dos.startswith("refused: "):
            cases[f"FIND{number:02}"] = (written, arguments, None, dos[len("refused: "):].encode())
        else:
            cases[f"FIND{number:02}"] = (written, arguments, chains[dos.upper()], strip)
    return cases


class Suite(Checks):
    def start_dosbox(self, drive, batch, port):
        (drive / "RUN.BAT").write_bytes("".join(line + "\r\n" for line in batch).encode())
        home = Path(tempfile.mkdtemp(dir=self.scratch))
        config = home / "dosbox.conf"
        config.write_text(
            "[sdl]\nfullscreen=false\noutput=surface\n"
            "[dosbox]\nmemsize=16\n[cpu]\ncore=normal\ncycles=max\n"
            "[mixer]\nnosound=true\n[speaker]\npcspeaker=false\n"
            f"[serial]\nserial1=nullmodem port:{port} transparent:1\n"
            f"[autoexec]\nmount c {drive}\nc:\ncall \\RUN.BAT\nexit\n")
        env = dict(os.environ, SDL_VIDEODRIVER="dummy", SDL_AUDIODRIVER="dummy", HOME=str(home))
        return subprocess.Popen(["timeout", "-k", "5", str(DOSBOX_SECONDS), "dosbox", "-conf",
                                 str(config), "-noconsole"], env=env, cwd=home,
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def finish_dosbox(self, dosbox, name):
        try:
            code = dosbox.wait(timeout=DOSBOX_SECONDS + 10)
        except subprocess.TimeoutExpired:
            dosbox.kill()
            code = dosbox.wait()
        self.check(f"DOSBox: finished its batch ({name})", code == 0, f"exit {code}")


def call(port):
    """The caller's connection: DOSBox listens once its serial port is up."""
    deadline = time.monotonic() + 20
    while True:
        try:
            sock = socket.create_connection(("127.0.0.1", port), timeout=1)
            sock.sendall(b"\r")  # the hello STANDIN WAIT waits for
            return TelnetSession(sock, time.monotonic() + CALL_SECONDS)
        except OSError:
            if time.monotonic() > deadline:
                raise Failed("DOSBox's COM1 never listened")
            time.sleep(0.1)


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def exit_lines(name):
    return [f"if errorlevel 1 echo nonzero> {name}"]


def failed(case):
    """DOSBox makes the file of a redirection even where the IF is false: its text tells."""
    return b"nonzero" in (read(case / "EXIT.TXT") or b"")


class Recorder(Suite):
    """The checks of one DOSBox start, printed as they are made and kept by the part of the run
    they are about: the text of the check's name before its first colon (a table case's name,
    "page", "FOSSIL PAUSEHUP", ...)."""

    def __init__(self, args, scratch):
        super().__init__(args, scratch)
        self.results = {}

    def check(self, name, condition, detail=""):
        super().check(name, condition, detail)
        self.results.setdefault(name.split(":")[0], []).append((name, bool(condition), detail))


ARGS, SCRATCH = None, None  # set by main()


class Batch(unittest.TestCase):
    """One DOSBox start in setUpClass, then a named test for each part of it, which passes when
    every check of that part passed (and fails when none was made: the script stopped first)."""

    batch = None

    @classmethod
    def setUpClass(cls):
        cls.recorder = Recorder(ARGS, SCRATCH)
        try:
            cls.batch(cls.recorder, ARGS, SCRATCH)
            cls.recorder.check("the caller's script", True)
        except Failed as trouble:
            cls.recorder.check("the caller's script", False, str(trouble))

    def verdict(self, part):
        results = self.recorder.results.get(part, [])
        self.assertTrue(results, f"no check of {part} was made")
        self.assertEqual([f"{name}: {detail}"[:300] for name, ok, detail in results if not ok], [])


def add_tests(cls, parts):
    for part in parts:
        setattr(cls, "test_" + re.sub(r"\W+", "_", FINDING_WHAT.get(part, part)).strip("_"),
                lambda self, part=part: self.verdict(part))
    return cls


BATCH_PARTS = ["DOSBox", "the caller's script"]


@partial(add_tests, parts=BATCH_PARTS + list(table()) + [
    "page", "failed run", "stand-in's key wait", "vectors, COM1's settings"])
class UartBatch(Batch):
    batch = staticmethod(lambda suite, args, scratch: run_uart_batch(suite, args, scratch))


@partial(add_tests, parts=BATCH_PARTS + [
    "FOSSIL PAGE", "FOSSIL FAILED", "FOSSIL PAUSEHUP", "FOSSIL FAILHUP", "FOSSIL STAND\\KEYHUP",
    "FOSSIL page", "FOSSIL hang-up in the door's key wait", "FOSSIL"])
class FossilBatch(Batch):
    batch = staticmethod(lambda suite, args, scratch: run_fossil_batch(suite, args, scratch))


def main():
    global ARGS, SCRATCH
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--com-dir", required=True, type=Path,
                        help="holds RUMNODE.COM, RUMORAX.COM, STANDIN.COM, TESTFOS.COM")
    ARGS = parser.parse_args()
    ARGS.com_dir = ARGS.com_dir.resolve()
    SCRATCH = Path(tempfile.mkdtemp(prefix="rumnode-dos-"))
    try:
        program = unittest.main(argv=[sys.argv[0], "-v"], exit=False)
    finally:
        if not os.environ.get("RUMNODE_TESTS_KEEP"):
            shutil.rmtree(SCRATCH, ignore_errors=True)
    return 0 if program.result.wasSuccessful() else 1


def set_up_drive(args, drive):
    drive.mkdir(parents=True)
    (drive / "STAND").mkdir(parents=True)
    for name in ["RUMNODE.COM", "RUMORAX.COM", "STANDIN.COM", "TESTFOS.COM"]:
        shutil.copy(args.com_dir / name, drive / name)
    shutil.copy(args.com_dir / "RUMNODE.COM", drive / "STAND" / "RUMNODE.COM")
    shutil.copy(args.com_dir / "STANDIN.COM", drive / "STAND" / "RUMORAX.COM")
    return drive


def write_case(directory, files):
    directory.mkdir(parents=True)
    for name, (data, age) in files.items():
        (directory / name).write_bytes(data)
        os.utime(directory / name, (NOW - age, NOW - age))


def run_uart_batch(suite, args, scratch):
    drive = set_up_drive(args, scratch / "c")
    cases = table()
    # DOSBox raises DTR when a batch first writes to COM1: the state is taken after that.
    batch = ["STANDIN WAIT", "echo =START=> COM1", "STANDIN STATE > BEFORE.TXT"]
    for name, (files, arguments, _, _) in cases.items():
        write_case(drive / "STAND" / name, files)
        batch += [f"echo ={name}=> COM1", f"cd \\STAND\\{name}",
                  f"..\\RUMNODE.COM {arguments} > OUT.TXT"] + exit_lines("EXIT.TXT") + ["cd \\"]
    # The real door: the page and the pause; a failure answered by the caller's key, with no
    # second prompt; the stand-in's key wait; a hang-up at the pause.
    write_case(drive / "PAGE", {"DOOR.SYS": (door_sys(b"GR"), 0)})
    write_case(drive / "FAILED", {"DOOR.SYS": (lines(b"COM1:", b"38400", b"8"), 0)})
    write_case(drive / "STAND" / "KEY", {"DOOR.SYS": (door_sys(b"GR"), 0), "KEY.TXT": (b"", 0)})
    for name, command in [("PAGE", "\\RUMNODE.COM /PAUSE"), ("FAILED", "\\RUMNODE.COM /PAUSE"),
                          ("STAND\\KEY", "..\\RUMNODE.COM /PAUSE")]:
        batch += [f"echo ={name}=> COM1", f"cd \\{name}", f"{command} > OUT.TXT"]
        batch += exit_lines("EXIT.TXT") + ["cd \\"]
    # The last marker is answered, so DOSBox does not end while it is still on its way.
    batch += ["STANDIN STATE > AFTER.TXT", "echo =END=> COM1", "STANDIN WAIT"]

    port = free_port()
    dosbox = suite.start_dosbox(drive, batch, port)
    try:
        received = caller_script(suite, port)
    finally:
        suite.finish_dosbox(dosbox, "UART")
    check_table(suite, drive, cases, received)
    check_page_cases(suite, drive, received)
    suite.check("vectors, COM1's settings: as found",
                read(drive / "BEFORE.TXT") == read(drive / "AFTER.TXT")
                and read(drive / "BEFORE.TXT"), "")


def run_fossil_batch(suite, args, scratch):
    """The page, the failure key and /PAUSE through the FOSSIL, and the hang-up in each wait."""
    drive = set_up_drive(args, scratch / "fossil")
    runs = [("PAGE", "\\RUMNODE.COM /PAUSE"), ("FAILED", "\\RUMNODE.COM /PAUSE"),
            ("PAUSEHUP", "\\RUMNODE.COM /PAUSE"), ("FAILHUP", "\\RUMNODE.COM /PAUSE"),
            ("STAND\\KEYHUP", "..\\RUMNODE.COM /PAUSE")]
    write_case(drive / "PAGE", {"DOOR.SYS": (door_sys(b"GR"), 0)})
    write_case(drive / "PAUSEHUP", {"DOOR.SYS": (door_sys(b"GR"), 0)})
    for name in ["FAILED", "FAILHUP"]:
        write_case(drive / name, {"DOOR.SYS": (lines(b"COM1:", b"38400", b"8"), 0)})
    write_case(drive / "STAND" / "KEYHUP", {"DOOR.SYS": (door_sys(b"GR"), 0), "KEY.TXT": (b"", 0)})
    batch = ["TESTFOS", "STANDIN WAIT", "echo =START=> COM1", "STANDIN STATE > BEFORE.TXT"]
    for name, command in runs:
        batch += [f"echo ={name}=> COM1", f"cd \\{name}", f"{command} > OUT.TXT"]
        batch += exit_lines("EXIT.TXT") + ["cd \\"]
    batch += ["TESTFOS COUNT > COUNTS.TXT", "STANDIN STATE > AFTER.TXT", "echo =END=> COM1",
              "STANDIN WAIT"]

    port = free_port()
    dosbox = suite.start_dosbox(drive, batch, port)
    try:
        caller = call(port)
        for name, answer in [("PAGE", b"x"), ("FAILED", b"y"), ("PAUSEHUP", HANG_UP),
                             ("FAILHUP", HANG_UP), ("STAND\\KEYHUP", HANG_UP)]:
            caller.expect(f"={name}=".encode(), f"the FOSSIL's {name}")
            caller.expect(PROMPT, f"the FOSSIL's {name} prompt")
            caller.settle(f"the FOSSIL's {name} prompt")
            caller.send(answer)
        caller.expect(b"=END=", "the end of the FOSSIL batch")
        caller.send(b"\r")
        received = bytes(caller.raw)
    finally:
        suite.finish_dosbox(dosbox, "FOSSIL")
    check_fossil_cases(suite, drive, received)


def check_fossil_cases(suite, drive, received):
    page = read(drive / "PAGE" / "RUMORAX.MSG") or b""
    report_ = report(b"Input past end of file", places.readUserNumber)
    # The hang-ups: the wait ends at once (else the batch would outlast the call) and nothing
    # more reaches the line, not even the line end after the prompt or the colour reset.
    expected = {"PAGE": ansi(page) + b"\r\n" + PROMPT + b"\r\n",
                "FAILED": report_ + b"\r\n" + PROMPT + b"\r\n",
                "PAUSEHUP": ansi(read(drive / "PAUSEHUP" / "RUMORAX.MSG") or b"") + b"\r\n" + PROMPT,
                "FAILHUP": report_ + b"\r\n" + PROMPT,
                "STAND\\KEYHUP": ansi(STAND_IN_PAGE + b"\r\n" + PROMPT)[:-len(b"\x1b[0m")]}
    for name, wanted in expected.items():
        got, place = between(received, name), drive / name.replace("\\", "/")
        suite.check(f"FOSSIL {name}: what the caller got", got == wanted and page != b"",
                    repr(got)[:300])
        suite.check(f"FOSSIL {name}: exit code 0, the made CHAIN.TXT gone",
                    not failed(place) and read(place / "CHAIN.TXT") is None
                    and read(place / "OUT.TXT") == b"")
    screen = CallerScreen()
    screen.feed(received[received.find(b"=PAGE="):received.find(PROMPT, received.find(b"=PAGE="))
                         + len(PROMPT)])
    suite.check("FOSSIL page: whole on the caller's screen at the prompt",
                screen.page_problem(page) is None, str(screen.page_problem(page)))
    suite.check("FOSSIL hang-up in the door's key wait: the door got a CR",
                read(drive / "STAND" / "KEYHUP" / "GOT.TXT") == b"\r",
                repr(read(drive / "STAND" / "KEYHUP" / "GOT.TXT")))
    counts = dict(pair.split("=") for pair in (read(drive / "COUNTS.TXT") or b"").decode().split())
    calls = {function: int(counts.get(function, "0"), 16) for function in ["04", "05", "18", "19"]}
    suite.check("FOSSIL: initialised and released once a run, the page in block writes, the keys"
                " in block reads",
                calls["04"] == len(expected) and calls["05"] == len(expected) and calls["19"] > 0
                and calls["18"] > 0, repr(counts))
    suite.check("FOSSIL: vectors, COM1's settings: as found",
                read(drive / "BEFORE.TXT") == read(drive / "AFTER.TXT")
                and read(drive / "BEFORE.TXT"), "")


def caller_script(suite, port):
    first = call(port)
    first.expect(b"=PAGE=", "the drop-file cases")
    first.expect(PROMPT, "the page's pause")
    screen = CallerScreen()
    screen.feed(bytes(first.raw[first.raw.rfind(b"=PAGE="):]))
    first.settle("the pause")
    suite.page_screen = screen.rows()
    first.send(b"x")
    first.expect(b"=FAILED=", "the failed run")
    first.expect(PROMPT, "the door's failure prompt")
    first.settle("the failure prompt")
    first.send(b"y")
    first.expect(b"=STAND\\KEY=", "the stand-in's key wait")
    first.expect(PROMPT, "the stand-in's prompt")
    first.settle("the stand-in's prompt")
    first.send(b"k")
    first.expect(b"=END=", "the end of the batch")
    first.send(b"\r")
    return bytes(first.raw)


MARKER = re.compile(rb"=[A-Z0-9\\]+=\r\n")


def between(received, name):
    """What the caller got between the case's marker and the next one."""
    start = received.find(f"={name}=\r\n".encode())
    if start < 0:
        return None
    start += len(name) + 4
    end = MARKER.search(received, start)
    return received[start:end.start() if end else len(received)]


def check_table(suite, drive, cases, received):
    for name, (files, _, given, shown) in cases.items():
        c = drive / "STAND" / name
        out = read(c / "OUT.TXT") or b""
        if given is None:
            suite.check(f"{name}: one line and exit code 1",
                        failed(c) and out.startswith(b"RUMNODE: ") and shown in out
                        and out.count(b"\r\n") == 1,
                        repr(out))
            suite.check(f"{name}: no door run", read(c / "SEEN.TXT") is None)
            continue
        suite.check(f"{name}: the door read the CHAIN.TXT for this caller",
                    read(c / "SEEN.TXT") == given, repr(read(c / "SEEN.TXT")))
        suite.check(f"{name}: exit code 0, nothing on standard output", not failed(c) and out == b"",
                    repr(out))
        # The host's name of the case's CHAIN.TXT, in whatever case the board spelt it.
        kept = read(c / next((n for n in files if n.upper() == "CHAIN.TXT"), "CHAIN.TXT"))
        if any(n.upper() == "CHAIN.TXT" and data == given for n, (data, _) in files.items()):
            suite.check(f"{name}: the board's CHAIN.TXT is left as it was", kept == given)
        else:
            suite.check(f"{name}: the CHAIN.TXT made for the run is gone after it", kept is None,
                        repr(kept))
        suite.check(f"{name}: the caller's page", between(received, name) == shown(STAND_IN_PAGE),
                    repr(between(received, name)))


def check_page_cases(suite, drive, received):
    page = read(drive / "PAGE" / "RUMORAX.MSG") or b""
    got = between(received, "PAGE")
    suite.check("page: the caller got the whole page in colour, then the pause",
                got == ansi(page) + b"\r\n" + PROMPT + b"\r\n" and page != b"", repr(got)[:300])
    screen = CallerScreen()
    screen.feed(received[received.find(b"=PAGE="):received.find(PROMPT, received.find(b"=PAGE="))
                         + len(PROMPT)])
    suite.check("page: whole on the caller's screen at the prompt", screen.page_problem(page) is None,
                str(screen.page_problem(page)))
    suite.check("page: exit code 0, the made CHAIN.TXT gone",
                not failed(drive / "PAGE")
                and read(drive / "PAGE" / "CHAIN.TXT") is None)
    got = between(received, "FAILED")
    expected = report(b"Input past end of file", places.readUserNumber)
    suite.check("failed run: the report and one prompt only, answered by the caller's key",
                got == expected + b"\r\n" + PROMPT + b"\r\n", repr(got))
    suite.check("failed run: exit code 0", not failed(drive / "FAILED"))
    suite.check("stand-in's key wait: the caller's key",
                read(drive / "STAND" / "KEY" / "GOT.TXT") == b"k",
                repr(read(drive / "STAND" / "KEY" / "GOT.TXT")))


if __name__ == "__main__":
    sys.exit(main())
