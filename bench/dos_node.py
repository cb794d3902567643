#!/usr/bin/env python3
"""RUMNODE.COM measured under DOSBox: its size, what it costs the door in memory, and how fast
the page goes out on the caller's line. Run by bench/dos-node.

One DOSBox start, COM1 a nullmodem to this script on 127.0.0.1 (as in the node's tests,
tools/launcher/tests/dos/run_node_tests.py, whose set-up it shares). The stand-in door
(STANDIN.COM) writes the memory DOS gave it: once run alone, once through RUMNODE; the
difference is what RUMNODE keeps while the door and its interpreter run. Then the real door
runs through RUMNODE and the page's bytes are timed as they arrive, from the first to the
last, against the time the line itself needs for them at the port's speed (DOSBox sends at
the divisor's rate; 10 bits a byte). Prints the report; exits 1 when a goal is missed.
"""
import argparse
import os
import shutil
import socket
import sys
import tempfile
import time
from pathlib import Path

HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE.parent / "tools" / "launcher" / "tests" / "dos"))
import run_node_tests as node  # noqa: E402

SIZE_GOAL = 8192  # bytes of RUMNODE.COM
MEMORY_GOAL = 6144  # bytes less for the door while RUMNODE runs
SPEED_GOAL = 1.10  # the page's time on the line against the line's own
SECONDS = 60


def receive(sock, until, deadline):
    """The bytes and, for each chunk, its arrival time, until `until` has arrived."""
    got, times = bytearray(), []
    while until not in got:
        sock.settimeout(max(0.01, deadline - time.monotonic()))
        if time.monotonic() > deadline:
            raise SystemExit(f"bench: no {until!r} from DOSBox in time")
        chunk = sock.recv(65536)
        if not chunk:
            raise SystemExit("bench: DOSBox closed the line")
        times.append((len(got), time.monotonic()))
        got += chunk
    return bytes(got), times


def divisor(state):
    """COM1's baud divisor from STANDIN STATE's last four hex digits (low byte first)."""
    digits = state.split()[-1][-4:]
    return int(digits[2:4] + digits[0:2], 16)


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--com-dir", required=True, type=Path)
    args = parser.parse_args()
    com_dir = args.com_dir.resolve()
    scratch = Path(tempfile.mkdtemp(prefix="rumnode-bench-"))
    try:
        drive = scratch / "c"
        (drive / "STAND").mkdir(parents=True)
        for name in ["RUMNODE.COM", "RUMORAX.COM", "STANDIN.COM"]:
            shutil.copy(com_dir / name, drive / name)
        shutil.copy(com_dir / "RUMNODE.COM", drive / "STAND" / "RUMNODE.COM")
        shutil.copy(com_dir / "STANDIN.COM", drive / "STAND" / "RUMORAX.COM")
        chain = node.made(b"42", b"sam", b"Sam Sysop", b"1")
        node.write_case(drive / "STAND" / "ALONE", {"CHAIN.TXT": (chain, 0)})
        node.write_case(drive / "STAND" / "NODE", {"CHAIN.TXT": (chain, 0)})
        node.write_case(drive / "PAGE", {"DOOR.SYS": (node.door_sys(b"GR"), 0)})
        batch = ["STANDIN WAIT", "STANDIN STATE > STATE.TXT",
                 "cd \\STAND\\ALONE", "..\\RUMORAX.COM > NUL",
                 "cd \\STAND\\NODE", "..\\RUMNODE.COM /COM1 > NUL", "cd \\",
                 "echo =PAGE=> COM1", "cd \\PAGE", "\\RUMNODE.COM > NUL", "cd \\",
                 "echo =END=> COM1", "STANDIN WAIT"]
        port = node.free_port()
        runner = node.Suite(args, scratch)
        dosbox = runner.start_dosbox(drive, batch, port)
        try:
            line = node.call(port).sock
            received, times = receive(line, b"=END=", time.monotonic() + SECONDS)
            line.sendall(b"\r")
        finally:
            runner.finish_dosbox(dosbox, "bench")
        return report(com_dir, drive, received, times)
    finally:
        shutil.rmtree(scratch, ignore_errors=True)


def report(com_dir, drive, received, times):
    size = (com_dir / "RUMNODE.COM").stat().st_size
    alone = int((drive / "STAND" / "ALONE" / "MEM.TXT").read_text(), 16) * 16
    through = int((drive / "STAND" / "NODE" / "MEM.TXT").read_text(), 16) * 16
    start = received.index(b"=PAGE=\r\n") + len(b"=PAGE=\r\n")
    end = received.index(b"=END=")
    page = end - start
    first = max(t for at, t in times if at <= start)
    last = max(t for at, t in times if at < end)
    baud = 115200 / divisor((drive / "STATE.TXT").read_text())
    line_time = page * 10 / baud
    taken = last - first
    rows = [
        ("RUMNODE.COM", f"{size:,} bytes", f"at most {SIZE_GOAL:,}", size <= SIZE_GOAL),
        ("memory for the door alone", f"{alone:,} bytes", "", True),
        ("memory for the door through RUMNODE", f"{through:,} bytes", "", True),
        ("less for the door", f"{alone - through:,} bytes", f"at most {MEMORY_GOAL:,}",
         alone - through <= MEMORY_GOAL),
        (f"the page, {page:,} bytes at {baud:,.0f} baud", f"{taken:.2f} s against the line's "
         f"{line_time:.2f} s ({taken / line_time:.3f})", f"at most {SPEED_GOAL:.2f}",
         taken / line_time <= SPEED_GOAL),
    ]
    print("| measure | measured | goal |\n|---|---|---|")
    for name, value, goal, held in rows:
        print(f"| {name} | {value} | {goal}{'' if held else ' **missed**'} |")
    return 0 if all(held for *_, held in rows) else 1


if __name__ == "__main__":
    sys.exit(main())
