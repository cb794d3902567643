#!/usr/bin/env python3
"""The scripted calls of the Mystic suite, against a scratch instance's own MIS.

It starts MIS (daemon mode) in the instance, as this process's child: it is a subreaper, so
MIS, its nodes and anything they leave behind end with it. MIS must listen on ::1 at the port
and nowhere else. Then rounds of two callers at once (two nodes), one of them without ANSI in
every other round, each pressing the door item that pauses after the page; and one caller on
the item without the pause, whose screen check must fail: Mystic repaints its menu over the
page. One line per call, a summary, and the exit status 0 when every paused call was right and
the unpaused one was whole in its bytes but not on the screen.
"""
import argparse
import os
import signal
import subprocess
import sys
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from caller import Caller, call  # noqa: E402
from processes import become_subreaper, descendants, kill_everything, named  # noqa: E402

LISTEN = "0A"
LOOPBACK6 = "00000000000000000000000001000000"  # ::1 as /proc/net/tcp6 writes it


class Failed(Exception):
    pass


def socket_inodes(pid):
    inodes = set()
    for fd in os.listdir(f"/proc/{pid}/fd"):
        try:
            target = os.readlink(f"/proc/{pid}/fd/{fd}")
        except OSError:
            continue
        if target.startswith("socket:["):
            inodes.add(target[8:-1])
    return inodes


def listeners(pid):
    """The (address, port) of every TCP socket `pid` listens on, IPv4 and IPv6."""
    found, inodes = [], socket_inodes(pid)
    for table in ("/proc/net/tcp", "/proc/net/tcp6"):
        with open(table) as f:
            for row in f.readlines()[1:]:
                fields = row.split()
                address, port = fields[1].split(":")
                if fields[3] == LISTEN and fields[9] in inodes:
                    found.append((address, int(port, 16)))
    return found


def wait_until(test, seconds, what):
    until = time.monotonic() + seconds
    while True:
        found = test()
        if found:
            return found
        if time.monotonic() >= until:
            raise Failed(f"timed out waiting for {what}")
        time.sleep(0.05)


def start_mis(bbs, port, log):
    """Runs `mis -d`, whose daemon comes to us when its parent exits; returns its pid once it
    listens, and only on ::1 at `port`."""
    with open(log, "ab") as output:
        starter = subprocess.Popen(["./mis", "-d"], cwd=bbs, stdin=subprocess.DEVNULL,
                                   stdout=output, stderr=output)
    starter.wait(timeout=10)
    mis = wait_until(lambda: descendants(), 10, "the MIS daemon")[0]
    sockets = wait_until(lambda: listeners(mis), 10, f"MIS to listen on port {port}")
    if sockets != [(LOOPBACK6, port)]:
        raise Failed(f"MIS listens on {sockets}, not on [::1]:{port} alone")
    return mis


def stop_mis(mis):
    """Every node must have ended by itself; then MIS is ended. Returns what was left."""
    try:
        wait_until(lambda: descendants() == [mis], 10, "the nodes to end")
        left = []
    except Failed:
        left = [named(pid) for pid in descendants() if pid != mis]
    os.kill(mis, signal.SIGTERM)
    try:
        wait_until(lambda: os.waitpid(mis, os.WNOHANG)[0] == mis, 10, "MIS to end")
    except Failed:
        left.append(f"{named(mis)}, which did not end on SIGTERM")
    kill_everything()
    return left


def report(outcome, name, expect_screen):
    caller = outcome.caller
    who = f"{name}: node {outcome.node} {caller.handle}{'' if caller.ansi else ' without ANSI'}"
    if outcome.problem:
        return False, f"FAIL {who}: {outcome.problem}"
    whole = outcome.screen is None
    if whole != expect_screen:
        said = outcome.screen or "the page whole on screen"
        return False, f"FAIL {who}: screen check {'failed' if expect_screen else 'passed'}: {said}"
    if not expect_screen:
        return True, f"ok   {who}: the whole page, and the screen check failed as it must: " \
                     f"{outcome.screen}"
    return True, f"ok   {who}: the whole page ({outcome.received} bytes), on screen at " \
                 f"{outcome.after_door.decode().strip()!r}"


def run_round(args, callers, name, logs):
    together = threading.Barrier(len(callers))
    outcomes = [None] * len(callers)

    def one(i):
        outcomes[i] = call(args.port, args.bbs, callers[i], args.paused_key,
                           os.path.join(logs, f"{name}-{callers[i].handle}.bin"),
                           args.timeout, together)
    threads = [threading.Thread(target=one, args=(i,)) for i in range(len(callers))]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    overlapped = max(o.key_sent for o in outcomes) < min(o.door_done for o in outcomes)
    nodes = len({o.node for o in outcomes}) == len(outcomes)
    return outcomes, overlapped and nodes


def read_callers(path):
    with open(path) as f:
        rows = [line.rstrip("\n").split("\t") for line in f if line.strip()]
    return [Caller(handle, password, real_name) for handle, real_name, password in rows]


def plan(args, logs):
    """Returns the lines, the counts and whether all was as it must be."""
    first, second = read_callers(args.users)[:2]
    lines, counts, right = [], dict(calls=0, pages=0, screens=0, together=0), True
    for number in range(1, args.rounds + 1):
        plain = Caller(second.handle, second.password, second.real_name, ansi=number % 2 == 1)
        outcomes, together = run_round(args, [first, plain], f"round{number}", logs)
        counts["together"] += together
        for outcome in outcomes:
            ok, line = report(outcome, f"round {number}", expect_screen=True)
            lines.append(line)
            counts["calls"] += 1
            counts["pages"] += outcome.problem is None
            counts["screens"] += outcome.problem is None and outcome.screen is None
            right &= ok
    unpaused = call(args.port, args.bbs, first, args.unpaused_key,
                    os.path.join(logs, "unpaused.bin"), args.timeout)
    ok, line = report(unpaused, "pause off", expect_screen=False)
    lines.append(line)
    if not ok and unpaused.rows:
        lines += ["  the screen then:"] + [f"  |{row}" for row in unpaused.rows]
    counts["unpaused"] = ok
    return lines, counts, right and ok


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--bbs", required=True, help="the instance's directory")
    parser.add_argument("--port", type=int, required=True, help="MIS's telnet port")
    parser.add_argument("--users", required=True, help="HANDLE<tab>Real Name<tab>PASSWORD")
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--paused-key", default="R", help="the item that pauses after the door")
    parser.add_argument("--unpaused-key", default="U", help="the item that does not")
    parser.add_argument("--logs", required=True, help="directory for every byte received")
    parser.add_argument("--timeout", type=float, default=60, help="seconds for one call")
    args = parser.parse_args()
    become_subreaper()
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    started = time.monotonic()
    try:
        mis = start_mis(args.bbs, args.port, os.path.join(args.logs, "mis.out"))
        lines, counts, right = plan(args, args.logs)
        left = stop_mis(mis)
    except Failed as failure:
        print(f"FAIL {failure}")
        return 1
    finally:
        kill_everything()
    print("\n".join(lines))
    if left:
        print(f"FAIL processes left running after the calls: {', '.join(left)}")
    unpaused = "failed the screen check, as it must" if counts["unpaused"] else "was NOT right"
    print(f"{counts['calls']} sessions with the pause: {counts['pages']} got the whole page, "
          f"{counts['screens']} had it whole on screen when Mystic waited for a key, "
          f"{counts['together']} of {args.rounds} rounds ran the door on two nodes at once; "
          f"the session without the pause {unpaused} ({time.monotonic() - started:.1f} s)")
    return 0 if right and not left else 1


if __name__ == "__main__":
    sys.exit(main())
