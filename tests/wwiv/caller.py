#!/usr/bin/env python3
"""One scripted caller of a scratch WWIV 5 instance, over a TCP connection on 127.0.0.1.

It plays wwivd's part (listen on loopback, accept, start `bbs -XT -H<fd> -N<node>` with the
accepted socket) and the caller's: logs in, runs one chain, answers the pause after it, logs
off, and keeps every byte received. Then it checks what reached the caller:

  page            the whole front page, line by line against RUMORAX.MSG in the node's temp
                  directory (read when the chain returns: WWIV empties that directory at
                  log-off), with every heart code arriving as ANSI colours of WWIV's default
                  table and no 03h byte at all; and the screen check: on an emulated 80x25
                  terminal fed everything received, all sixteen lines on screen at the moment
                  WWIV next waits for the caller's key (the chain's "Pause after" prompt);
  pause-off       the same bytes, for a chain with no pause at all, where the screen check at
                  WWIV's next key wait (the chains menu) must fail: WWIV has cleared the page;
  launcher-pause  the page and the screen check at the launcher's own prompt (--pause, the
                  chain's pause off, as the sysop guide says), and its key taking the caller
                  back to the chains menu;
  report          the door's failure report for WWIV's own chain.txt and its key prompt, and
                  the key taking the caller back to the chains menu.

One line on standard output says what was found; the exit status is 0 when it was right.
Run it with the Python that has Debian's python3-pyte.
"""
import argparse
import os
import re
import signal
import socket
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import places  # noqa: E402
from processes import become_subreaper, descendants, kill_everything, named  # noqa: E402
from received_page import TELNET, Failed, check_page  # noqa: E402
from screen import CallerScreen  # noqa: E402
from telnet_session import TelnetSession  # noqa: E402

PAUSE = b"More? [Y/n/c]"
KEY_PROMPT = b"Hit any key to return to system"
# Asked when the other node is running the same chain (the chain is "Multi user").
JOIN = b"Care to join in? "
# WWIV's chain.txt ends its lines in LF except line 20, so the door reads the first 20 lines as
# one, the rest of the file as the second, and finds no third: the real name's read fails.
REPORT = places.report(b"Input past end of file", places.readRealName)


class Session(TelnetSession):
    """The caller's end of the connection, which meets WWIV's own prompts on the way."""

    joined = False  # whether the chain was running on another node too

    def expect(self, wanted, what, answer_pauses=True, within=None):
        """Reads until the text shows `wanted` after the read position, answering WWIV's own
        screen pauses on the way (or else failing at one); returns None if `within` seconds
        pass first."""
        return super().expect(wanted, what, within,
                              lambda text: self.wwiv_prompt(text, wanted, what, answer_pauses))

    def wwiv_prompt(self, text, wanted, what, answer_pauses):
        """Answers "Care to join in?" and, if asked to, WWIV's pause; True if it answered."""
        join = text.find(JOIN, self.mark)
        if join >= 0:
            self.mark = join + len(JOIN)
            self.joined = True
            self.send(b"Y")
            return True
        pause = text.find(PAUSE, self.mark)
        if pause >= 0 and answer_pauses:
            self.mark = pause + len(PAUSE)
            self.send(b"\r")
            return True
        if pause >= 0 and wanted != PAUSE:
            raise Failed(f"the board paused before {what}")
        return False


def note(args, what):
    if args.together:
        with open(os.path.join(args.together, f"node{args.node}.{what}"), "w"):
            pass


def wait_for_the_others(session, args):
    """WWIV rewrites data/chains.json in place as each node starts and as it runs a chain, and a
    node that reads it half written falls back to chains.dat, which has no "Pause after": so the
    callers of one round start their boards one after the other (the suite waits for this one's
    name prompt) and run their chains only once every board has started."""
    if not args.together:
        return
    note(args, "menu")
    while len([f for f in os.listdir(args.together) if f.endswith(".menu")]) < args.callers:
        if time.monotonic() >= session.deadline:
            raise Failed("the other callers of the round never reached the main menu")
        time.sleep(0.05)


def log_in(session, args):
    session.expect(b"NN: ", "the name prompt")
    note(args, "started")
    session.send(args.handle.encode() + b"\r")
    session.expect(b"PW: ", "the password prompt")
    session.send(args.password.encode() + b"\r")
    session.expect(b"For New Messages? ", "the new-message scan question")
    session.send(b"N")
    session.expect(b"[General]: ", "the main menu")
    wait_for_the_others(session, args)


# What the caller waits for after choosing the chain: the first key wait that follows it.
NEXT_WAIT = {"page": (PAUSE, "the pause after the chain"),
             "pause-off": (b"Which Chain (", "the chains menu after the chain"),
             "launcher-pause": (KEY_PROMPT, "the launcher's key prompt"),
             "report": (KEY_PROMPT, "the door's key prompt")}


def run_chain(session, args):
    """Runs the chain; returns the bytes the caller got from choosing it to the next key wait,
    everything received up to that wait (what the caller's screen was fed), and the bulletin as
    the door left it in the node's temp directory."""
    session.send(b".")
    session.expect(b"Which Chain (", "the chains menu")
    session.expect(b"): ", "the chains menu's question")
    session.send(str(args.chain).encode())
    start = len(session.raw)
    wanted, what = NEXT_WAIT[args.expect]
    session.expect(wanted, what, answer_pauses=False)
    if args.expect == "pause-off":
        session.expect(b"): ", "the chains menu's question after the chain", answer_pauses=False)
    waiting = bytes(session.raw)
    if args.expect == "report":  # the report, its prompt, and what the key brought
        press_key_until(session, PAUSE)
        wanted = PAUSE
    received = bytes(session.raw[start:session.raw.find(wanted, start)])
    bulletin = os.path.join(args.bbs_dir, "e", str(args.node), "temp", "RUMORAX.MSG")
    try:
        with open(bulletin, "rb") as f:
            page = f.read()
    except FileNotFoundError:
        page = None
    if args.expect in ("page", "report"):
        session.send(b"\r")  # answers the chain's pause
        session.expect(b"Which Chain (", "the chains menu after the chain")
    if args.expect == "launcher-pause":
        press_key_until(session, b"Which Chain (")
    if args.expect != "pause-off":
        session.expect(b"): ", "the chains menu's question after the chain")
    return received, waiting, page


def press_key_until(session, shown):
    """The door and the launcher discard keys typed before they wait, so a key sent the moment
    the prompt shows may be lost: the caller presses again, as a person would, until the board
    shows what comes next."""
    for _ in range(10):
        time.sleep(0.3)
        session.send(b"\r")
        if session.expect(shown, "the board after the key", answer_pauses=False, within=2):
            return
    raise Failed("the key prompt did not end on the caller's key")


def log_off(session):
    session.send(b"Q")
    session.expect(b"[General]: ", "the main menu after the chains menu")
    session.send(b"O")
    session.expect(b"What would you like to do? ", "the log-off question")
    session.send(b"O")
    session.hang_up_wait()


def screen_problem(waiting, page):
    """What the screen check finds wrong with the caller's screen at the key wait, or None."""
    if page is None:
        raise Failed("no RUMORAX.MSG in the node's temp directory")
    screen = CallerScreen()
    screen.feed(waiting)
    return screen.page_problem(page)


def check_report(received):
    normal = re.sub(rb"\r+\n", b"\r\n", received)
    if REPORT not in normal:
        raise Failed(f"no failure report for WWIV's chain.txt in {received[-300:]!r}")
    if KEY_PROMPT not in normal[normal.find(REPORT):]:
        raise Failed("no key prompt after the report")


def call(args):
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.bind(("127.0.0.1", 0))
    listener.listen(1)
    caller = socket.create_connection(listener.getsockname(), timeout=10)
    board_end, _ = listener.accept()
    listener.close()
    with open(args.log + ".bbs-output", "wb") as output:
        board = subprocess.Popen([args.bbs, "-XT", f"-H{board_end.fileno()}", f"-N{args.node}"],
                         cwd=args.bbs_dir, pass_fds=[board_end.fileno()],
                         stdin=subprocess.DEVNULL, stdout=output, stderr=output)
    board_end.close()
    session = Session(caller, time.monotonic() + args.timeout)
    dates = [time.strftime("%m-%d-%Y")]
    try:
        log_in(session, args)
        received, waiting, page = run_chain(session, args)
        log_off(session)
        try:
            board.wait(timeout=max(1.0, session.deadline - time.monotonic()))
        except subprocess.TimeoutExpired:
            raise Failed("the bbs did not end after hanging up")
    finally:
        session.save(args.log)
    dates.append(time.strftime("%m-%d-%Y"))
    if b"\x03" in re.sub(TELNET, b"", bytes(session.raw), flags=re.S):
        raise Failed("a 03h byte reached the caller")  # outside the telnet commands
    if args.expect != "report":
        check_page(received, page, args.real_name, dates)
        problem = screen_problem(waiting, page)
        also = ", while the other node ran it" if session.joined else ""
        if args.expect == "pause-off":
            if problem is None:
                raise Failed("the page was whole on screen at the chains menu with the chain's "
                             "pause off: the screen check cannot see a cleared page")
            return (f"the whole page ({len(received)} bytes){also}; the screen check failed "
                    f"as expected with no pause at all: {problem}")
        if problem is not None:
            raise Failed(f"the page was not whole on screen at {NEXT_WAIT[args.expect][1]}: "
                         f"{problem}")
        return f"the whole page ({len(received)} bytes), on screen at the key wait{also}"
    check_report(received)
    return "the failure report, the key prompt, back to the chains menu"


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--bbs", required=True, help="the bbs program")
    parser.add_argument("--bbs-dir", required=True, help="the instance's root directory")
    parser.add_argument("--node", type=int, default=1)
    parser.add_argument("--handle", required=True)
    parser.add_argument("--password", required=True)
    parser.add_argument("--real-name", required=True)
    parser.add_argument("--chain", type=int, default=1)
    parser.add_argument("--expect", choices=sorted(NEXT_WAIT), default="page")
    parser.add_argument("--log", required=True, help="file for every byte received")
    parser.add_argument("--timeout", type=float, default=90, help="seconds for the whole call")
    parser.add_argument("--together", help="a directory shared with the round's other callers")
    parser.add_argument("--callers", type=int, default=1, help="how many share it")
    args = parser.parse_args()

    become_subreaper()
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    who = f"node {args.node} {args.handle} chain {args.chain}"
    try:
        found = call(args)
        for _ in range(30):  # anything the door started has had time to end
            left = descendants()
            if not left:
                break
            time.sleep(0.1)
        if left:
            raise Failed(f"processes left running after log-off: {', '.join(map(named, left))}")
        print(f"ok   {who}: {found}")
        return 0
    except (Failed, OSError) as failure:
        print(f"FAIL {who}: {failure} (log: {args.log})")
        return 1
    finally:
        kill_everything()


if __name__ == "__main__":
    sys.exit(main())
