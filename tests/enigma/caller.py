#!/usr/bin/env python3
"""One scripted caller of a scratch ENiGMA½ instance, over telnet on 127.0.0.1.

It answers ENiGMA's telnet negotiation as an 80x25 ANSI terminal (NAWS, terminal type "ansi",
so the board sends CP437), logs in, runs one door entry of the main menu, answers the pause
after it, logs off, and keeps every byte received. Then it checks what reached the caller:

  page    the whole front page, line by line against the RUMORAX.MSG the door wrote in its node
          directory during this call, every heart code arriving as ANSI colours of WWIV's
          default table and no 03h byte at all; the headline names the caller's real name and
          the issue number is the user number, both as the board's user record has them; with
          --pause, the page stands whole on the caller's screen at the launcher's key prompt;
  report  the door's failure report and its key prompt, and the key taking the caller back to
          the main menu with no second prompt (the launcher's pause does not follow the door's).

With --screen-lost (an entry without the launcher's pause) the page must arrive whole but be
gone from the caller's screen once the menu is back: the reason the sysop guide gives --pause.

With --meet, the callers of a round wait for each other at the main menu, so that their doors
run at the same time on two nodes. One line on standard output says what was found; the exit
status is 0 when it was right.
"""
import argparse
import glob
import os
import re
import socket
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "support"))
from received_page import TELNET_OR_ESCAPE, Failed, check_page, without_telnet  # noqa: E402
from screen import CallerScreen  # noqa: E402
from telnet_session import TelnetSession  # noqa: E402

LOGIN_FORM = b"PASSW"  # the theme's log-in screen
MENU = b"MAIN MENU"
PROMPT = b"cmd:"
KEY_PROMPT = b"Hit any key to return to system"
REPORT = b"File not found in module RUMORAX  at address 1A2F:003C"
IAC, DONT, DO, WONT, WILL, SB, SE = 255, 254, 253, 252, 251, 250, 240
BINARY, ECHO, SGA, TTYPE, NAWS = 0, 1, 3, 24, 31
# SyncTERM's font selection (CSI n ; n SP D), which ENiGMA sends and an ANSI-BBS terminal
# without fonts ignores; the emulated screen would take it for a cursor move.
FONT_SELECTION = re.compile(rb"\x1b\[[0-9;]* D")
TELNET_COMMAND = re.compile(rb"\xff([\xfb-\xfe])(.)|\xff\xfa(.*?)\xff\xf0|\xff[^\xfa\xfb-\xfe]", re.S)


class Session(TelnetSession):
    """The caller's end of the connection, ENiGMA's telnet negotiation answered as it comes."""

    def __init__(self, sock, deadline):
        super().__init__(sock, deadline)
        self.scanned = 0  # telnet commands before this have been answered
        self.logged_off_at = 0
        self.through_menu = b""  # from the door's start to the menu after the key

    def respond(self):
        self.answer_telnet()
        super().respond()

    def answer_telnet(self):
        for command in TELNET_COMMAND.finditer(self.raw, self.scanned):
            self.scanned = command.end()
            verb, option, sub = command.group(1), command.group(2), command.group(3)
            if sub is not None and sub[:2] == bytes([TTYPE, 1]):  # SEND
                self.send(bytes([IAC, SB, TTYPE, 0]) + b"ansi" + bytes([IAC, SE]))
            if verb is None:
                continue
            verb, option = verb[0], option[0]
            if verb == DO and option == NAWS:
                self.send(bytes([IAC, WILL, NAWS, IAC, SB, NAWS, 0, 80, 0, 25, IAC, SE]))
            elif verb == DO:
                self.send(bytes([IAC, WILL if option == TTYPE else WONT, option]))
            elif verb == WILL:
                self.send(bytes([IAC, DO if option in (BINARY, ECHO, SGA) else DONT, option]))


def log_in(session, args):
    """Fills in the log-in form once each field is drawn: ENiGMA drops keys that come before."""
    session.expect(LOGIN_FORM, "the log-in form")
    session.settle("the log-in form to be drawn")
    session.send(args.handle.encode() + b"\r")
    session.settle("the password field to be drawn")
    session.send(args.password.encode() + b"\r")
    at_menu(session, "the main menu")


def at_menu(session, what):
    session.expect(MENU, what)
    session.expect(PROMPT, f"the prompt of {what}")
    session.settle(f"{what} to be drawn")


def meet(args):
    """Waits, a bounded time, until every caller of the round is at the main menu."""
    os.makedirs(args.meet, exist_ok=True)
    open(os.path.join(args.meet, args.handle), "w").close()
    until = time.monotonic() + 30
    while len(os.listdir(args.meet)) < args.meet_count:
        if time.monotonic() > until:
            raise Failed("the other caller of the round never reached the main menu")
        time.sleep(0.05)


def press_key_until_menu(session):
    """The door and the launcher discard keys typed before they wait, so a key sent the moment
    the prompt shows may be lost: the caller presses again, as a person would."""
    for _ in range(10):
        session.send(b"\r")
        if session.expect(MENU, "the main menu after the key", within=2):
            session.expect(PROMPT, "the main menu's prompt after the key")
            session.settle("the main menu after the key to be drawn")
            return
    raise Failed("the key prompt did not end on the caller's key")


def paused(args):
    """Whether the launcher pauses after the page of this call's menu entry."""
    return args.pause and not args.screen_lost


def run_door(session, args):
    """Runs the menu entry; returns what the caller got while it ran (up to the key prompt, or
    the menu when there is none) and the screen at that moment."""
    started_ns = time.time_ns()
    session.send(args.command.encode() + b"\r")
    start = len(session.raw)
    prompt = args.expect == "report" or paused(args)
    session.expect(KEY_PROMPT if prompt else MENU, "the key prompt" if prompt else "the menu")
    received = without_telnet(bytes(session.raw[start:]))
    screen = CallerScreen()
    screen.feed(FONT_SELECTION.sub(b"", bytes(session.raw)))
    if prompt:
        press_key_until_menu(session)
        session.through_menu = without_telnet(bytes(session.raw[start:]))
    else:
        session.expect(PROMPT, "the main menu's prompt after the door")
        session.settle("the main menu after the door to be drawn")
        screen = CallerScreen()
        screen.feed(FONT_SELECTION.sub(b"", bytes(session.raw)))
    return received, screen, started_ns


def page_written(args, since_ns):
    """The RUMORAX.MSG the door wrote for this caller during the call, and its node: written
    since the door was asked for, naming this caller (the other node's is another's)."""
    found = []
    for path in glob.glob(os.path.join(args.drop_dir, "node*", "RUMORAX.MSG")):
        if os.stat(path).st_mtime_ns < since_ns:
            continue
        with open(path, "rb") as f:
            page = f.read()
        if args.real_name.encode() in page:
            found.append((page, os.path.basename(os.path.dirname(path))))
    if len(found) != 1:
        raise Failed(f"{len(found)} pages written for {args.real_name} during the call")
    return found[0]


def log_off(session):
    """Logs off; returns where in the bytes received the log-off began. ENiGMA sends random
    bytes (a modem's line noise) before it hangs up."""
    session.logged_off_at = len(session.raw)
    session.send(b"G\r")
    session.hang_up_wait()


def check_call(received, screen, args, since_ns, dates):
    page, node = page_written(args, since_ns)
    check_page(received, page, args.real_name, dates)
    if f"Issue Number: {args.user_number}\r\n".encode() not in page:
        raise Failed(f"the page's issue number is not user number {args.user_number}")
    problem = screen.page_problem(page)
    if args.screen_lost and problem is None:
        raise Failed("the page is still whole on the screen with the menu back, without a pause")
    if paused(args) and problem:
        raise Failed(f"at the key prompt the screen does not show the page: {problem}")
    return node


def call(args):
    sock = socket.create_connection(("127.0.0.1", args.port), timeout=10)
    session = Session(sock, time.monotonic() + args.timeout)
    dates = [time.strftime("%m-%d-%Y")]
    try:
        log_in(session, args)
        if args.meet:
            meet(args)
        received, screen, since_ns = run_door(session, args)
        log_off(session)
    finally:
        session.save(args.log)
        sock.close()
    dates.append(time.strftime("%m-%d-%Y"))
    before_log_off = bytes(session.raw[:session.logged_off_at])
    if b"\x03" in without_telnet(before_log_off):
        raise Failed("a 03h byte reached the caller")
    if args.expect == "report":
        normal = re.sub(rb"\r+\n", b"\r\n", received)
        if REPORT not in normal or KEY_PROMPT not in normal[normal.find(REPORT):]:
            raise Failed(f"no failure report and key prompt in {received[-300:]!r}")
        prompts = TELNET_OR_ESCAPE.sub(b"", session.through_menu).count(KEY_PROMPT)
        if prompts != 1:
            raise Failed(f"{prompts} key prompts before the menu, not the door's one")
        return "the failure report, one key prompt, back to the main menu"
    node = check_call(received, screen, args, since_ns, dates)
    shown = ", whole on the screen at the key prompt" if paused(args) else ""
    if args.screen_lost:
        shown = ", and gone from the screen once the menu was back, as it must be without a pause"
    return f"the whole page ({len(received)} bytes) on {node}{shown}"


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--port", type=int, required=True)
    parser.add_argument("--drop-dir", required=True, help="the instance's drop file directory")
    parser.add_argument("--handle", required=True)
    parser.add_argument("--password", required=True)
    parser.add_argument("--real-name", required=True)
    parser.add_argument("--user-number", required=True)
    parser.add_argument("--command", required=True, help="the main menu's command for the door")
    parser.add_argument("--expect", choices=["page", "report"], default="page")
    parser.add_argument("--pause", action="store_true", help="the launcher pauses after the page")
    parser.add_argument("--screen-lost", action="store_true",
                        help="no pause: the page must be gone from the screen at the menu")
    parser.add_argument("--meet", help="a directory where the round's callers wait for each other")
    parser.add_argument("--meet-count", type=int, default=2)
    parser.add_argument("--log", required=True, help="file for every byte received")
    parser.add_argument("--timeout", type=float, default=60, help="seconds for the whole call")
    args = parser.parse_args()
    who = f"{args.handle} {args.command}"
    try:
        print(f"ok   {who}: {call(args)}")
        return 0
    except (Failed, OSError) as failure:
        print(f"FAIL {who}: {failure} (log: {args.log})")
        return 1


if __name__ == "__main__":
    sys.exit(main())
