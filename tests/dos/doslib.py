"""What the DOSBox runners take from outside their own cases: the drop files and reports they
expect (the places from tests/support/places.py), a pass and fail count, the POSIX build as
the reference for a bulletin, and PROBE.COM's line read back.

A DOS clock cannot be set from outside, so a DOS bulletin is held against the POSIX build run
under libfaketime at the date the DOS bulletin shows and each pair of clock digits in turn.
"""
import os
import shutil
import subprocess
import sys
import tempfile
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "support"))
import places  # noqa: E402  (found through the path above)
from places import report  # noqa: E402,F401  (the runner takes it from here)

EARLIER = b"An earlier bulletin, longer than any new one would need to be?\r\n" * 40

# The bad drop files given to the door, by the name of the case that holds each: the report
# each must give, and what the case is.
DROP_FILE_FAILURES = {
    "NODROP": (b"File not found", places.openDropFile, "missing drop file"),
    "SHORT": (b"Input past end of file", places.readRealName, "two-line drop file"),
    "TOOLONG": (b"Illegal function call", places.readUserNumber, "line of 32,767 characters"),
}


def chain(*lines):
    return b"".join(line + b"\r\n" for line in lines)


def read(path):
    return path.read_bytes() if path.exists() else None


class PosixReference:
    """The POSIX build's door (`door`, frozen by libfaketime at `faketime`), run in scratch
    directories under `scratch` to say what a DOS bulletin must be."""

    def __init__(self, door, faketime, scratch):
        self.door, self.faketime, self.scratch = door, faketime, scratch

    def bulletin(self, drop, date, verb, subject):
        node = Path(tempfile.mkdtemp(dir=self.scratch))
        (node / "CHAIN.TXT").write_bytes(drop)
        month, day, year = date[0:2], date[3:5], date[6:10]
        # Half a hundredth more, so that the clock's hundredths come out whole after rounding.
        env = dict(os.environ, LD_PRELOAD=self.faketime, COMSPEC="/bin/true",
                   FAKETIME=f"{year}-{month}-{day} 10:00:0{verb}.0{subject}5")
        subprocess.run([self.door], cwd=node, env=env, stdout=subprocess.DEVNULL,
                       check=True, timeout=30)
        made = (node / "RUMORAX.MSG").read_bytes()
        shutil.rmtree(node)
        return made

    def same(self, drop, bulletin):
        """True when some pair of clock digits makes the POSIX build write the same bytes."""
        date = date_of(bulletin)
        if len(date) != 10 or not date[0:2].isdigit() or date[2] != "-":
            return False
        return any(self.bulletin(drop, date, verb, subject) == bulletin
                   for verb in range(10) for subject in range(10))


class Suite:
    """Counts the checks and knows how the POSIX build writes a bulletin."""

    def __init__(self, args, scratch):
        self.args = args
        self.scratch = scratch
        self.passed = 0
        self.failed = 0

    def check(self, name, condition, detail=""):
        if condition:
            self.passed += 1
            print(f"ok   {name}", flush=True)
        else:
            self.failed += 1
            detail = detail if len(detail) <= 160 else detail[:160] + "..."
            print(f"FAIL {name}" + (f": {detail}" if detail else ""), flush=True)

    def summary(self):
        print(f"{self.passed} passed, {self.failed} failed")
        return 0 if self.failed == 0 else 1

    def reference(self):
        return PosixReference(self.args.posix_door, self.args.faketime, self.scratch)

    def posix_bulletin(self, drop, date, verb, subject):
        return self.reference().bulletin(drop, date, verb, subject)

    def same_as_posix(self, drop, bulletin):
        return self.reference().same(drop, bulletin)


def date_of(bulletin):
    start = bulletin.find(b"\x035 Date: ")
    return bulletin[start + 9:start + 19].decode("latin-1") if start >= 0 else ""


def parse_probe(line):
    """PROBE.COM's line as a dictionary: the raw tail, then its name=value words."""
    if not line or not line.startswith(b"tail="):
        return {}
    count = line[5]
    fields = {"tail": line[5:5 + count + 2]}
    for word in line[5 + count + 2:].split():
        name, _, value = word.partition(b"=")
        fields[name.decode()] = value
    return fields


def free_bytes(image):
    listing = subprocess.run(["mdir", "-i", str(image), "::"], stdout=subprocess.PIPE, check=True,
                             text=True).stdout
    for line in listing.splitlines():
        if "bytes free" in line:
            return int("".join(ch for ch in line.split("bytes")[0] if ch.isdigit()))
    raise RuntimeError("mdir shows no free space")
