#!/usr/bin/env python3
"""Runs RUMORAX.COM under DOSBox and checks what it leaves behind.

DOSBox's own exit status says nothing about the program, so every case runs from one batch
file per DOSBox start, with its output redirected into files that are read back here. The
cases share two starts: one as root (most cases, and a nearly full floppy image for the
full-disk case), one as an ordinary user, because only then does a file without write
permission stay read-only for DOSBox. The DOS clock cannot be set, so a bulletin is checked
against the POSIX build run under libfaketime at the date and the two clock digits that the
DOS run shows.
"""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile
from pathlib import Path

from doslib import (DROP_FILE_FAILURES, EARLIER, Suite as Checks, chain, date_of, free_bytes,
                    parse_probe, places, read, report)

DOSBOX_SECONDS = 60
UNPRIVILEGED = 65534


class Suite(Checks):
    def run_dosbox(self, drive, batch, user=None):
        (drive / "RUN.BAT").write_bytes("".join(line + "\r\n" for line in batch).encode())
        home = Path(tempfile.mkdtemp(dir=self.scratch))
        os.chmod(home, 0o755)
        config = home / "dosbox.conf"
        config.write_text(
            "[sdl]\nfullscreen=false\noutput=surface\n"
            "[dosbox]\nmemsize=16\n[cpu]\ncore=normal\ncycles=max\n"
            "[mixer]\nnosound=true\n[speaker]\npcspeaker=false\n"
            f"[autoexec]\nmount c {drive}\nc:\ncall \\RUN.BAT\nexit\n")
        os.chmod(config, 0o644)
        command = ["timeout", "-k", "5", str(DOSBOX_SECONDS), "dosbox", "-conf", str(config),
                   "-noconsole"]
        if user is not None:
            for path in [home, config]:
                os.chown(path, user, user)
            command = ["setpriv", f"--reuid={user}", f"--regid={user}", "--clear-groups"] + command
        env = dict(os.environ, SDL_VIDEODRIVER="dummy", SDL_AUDIODRIVER="dummy", HOME=str(home))
        result = subprocess.run(command, env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                cwd=home)
        self.check(f"DOSBox finished its batch ({drive.name})", result.returncode == 0,
                   f"exit {result.returncode}: the program hung or DOSBox failed")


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
    for name in ["RUMORAX.COM", "PROBE.COM"]:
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
        "TOOLONG": case("TOOLONG", chain(b"7" * 32767, b"SYSOP", b"Sam Sysop")),
        "NOSPACE": case("NOSPACE", chain(b"1" * 30000, b"A" * 30000, b"N" * 30000)),
        "NOSHELL": case("NOSHELL", sam),
        "PROBE": case("PROBE", sam),
    }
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

    batch = []
    for name in ["NORMAL", "NODROP", "SHORT", "LONGEST", "TOOLONG", "NOSPACE"]:
        batch += door(name)
    batch += ["set COMSPEC=C:\\NOPE.COM"] + door("NOSHELL") + ["set COMSPEC=Z:\\COMMAND.COM"]
    batch += ["cd \\PROBE", "\\PROBE.COM BREAK=ON > BEFORE.TXT",
              "if errorlevel 3 echo three> PEXIT.TXT", "cd \\",
              "set COMSPEC=C:\\PROBE.COM"] + door("PROBE")
    batch += ["set COMSPEC=Z:\\COMMAND.COM", "cd \\PROBE", "\\PROBE.COM > AFTER.TXT",
              "\\PROBE.COM BREAK=OFF > NUL", "cd \\"]
    batch += ["cd \\CRIT", "\\CRITICAL.COM > OUT.TXT", "cd \\"]
    batch += [f"imgmount a {floppy} -t floppy", "a:", "C:\\RUMORAX.COM > C:\\FULL\\OUT.TXT",
              "if errorlevel 1 echo nonzero> C:\\FULL\\EXIT.TXT", "c:", "imgmount -u a"]
    suite.run_dosbox(drive, batch)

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
        earlier = EARLIER if name in ("NODROP", "SHORT") else None
        suite.check(f"{what}: bulletin left as it was", read(c / "RUMORAX.MSG") == earlier)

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

    check_probe(suite, cases["PROBE"])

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


def check_probe(suite, c):
    """The child gets the tail, the break setting and the handlers found at start."""
    before = parse_probe(read(c / "BEFORE.TXT"))
    child = parse_probe(read(c / "OUT.TXT"))
    after = parse_probe(read(c / "AFTER.TXT"))
    suite.check("interpreter: the batch sees a non-zero exit code (harness check)",
                b"three" in (read(c / "PEXIT.TXT") or b""))
    suite.check("interpreter: tail is count 19, \"/C TYPE RUMORAX.MSG\" and CR",
                child.get("tail") == b"\x13/C TYPE RUMORAX.MSG\r", repr(child.get("tail")))
    suite.check("interpreter: runs with the break setting found at start",
                child.get("break") == b"on" and before.get("break") == b"on")
    suite.check("interpreter: runs with the system's INT 23h and INT 24h handlers",
                child.get("int23") == before.get("int23") is not None
                and child.get("int24") == before.get("int24"))
    room = int(child.get("memory", b"0"), 16)
    suite.check("interpreter: gets all memory but the door's 64 KiB",
                room >= int(before.get("memory", b"0"), 16) - 0x1000 - 0x40, f"{room:#x}")
    suite.check("start-up code runs static constructors", before.get("constructed") == b"yes")
    suite.check("interpreter: its exit code 3 is not the door's", exited_zero(c))
    suite.check("break setting put back after the run", after.get("break") == b"on")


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
