"""What a caller sees: an emulated 80x25 ANSI terminal in CP437, fed what came over telnet.

The bytes of the page arriving whole is not the caller reading it: a board may clear the screen,
or repaint its menu over the page, right after the door. The stand-in boards' callers feed a
CallerScreen everything their caller received, in order, and ask page_problem() at the moment
the board next waits for the caller's key. Telnet commands are taken out here, statefully, so a
command split between two reads is still one command; the rest goes to pyte (Debian
python3-pyte) as CP437, the way a BBS caller's terminal reads it.
"""
import re

import pyte

COLUMNS, ROWS = 80, 25
PAGE_LINES = 16
HEART_CODE = re.compile(rb"\x03[0-9]")

IAC, SB, SE = 0xFF, 0xFA, 0xF0
OPTION_VERBS = range(0xFB, 0xFF)  # WILL, WONT, DO, DONT: each names one option byte


class TelnetFilter:
    """Passes the data bytes of a telnet stream and drops its commands: IAC IAC is one 0xFF
    data byte, IAC and a verb takes the option byte after it, a subnegotiation runs to IAC SE,
    and every other IAC command is two bytes. Its state survives between feeds."""

    def __init__(self):
        self.state = "data"

    def feed(self, data):
        out = bytearray()
        for byte in data:
            out += self.step(byte)
        return bytes(out)

    def step(self, byte):
        state = self.state
        if state == "data":
            if byte == IAC:
                self.state = "iac"
                return b""
            return bytes([byte])
        if state == "iac":
            self.state = "data"
            if byte == IAC:
                return b"\xff"
            if byte == SB:
                self.state = "sb"
            elif byte in OPTION_VERBS:
                self.state = "option"
            return b""
        if state == "option":
            self.state = "data"
        elif state == "sb":
            self.state = "sb-iac" if byte == IAC else "sb"
        elif state == "sb-iac":  # IAC IAC inside a subnegotiation is data of it
            self.state = "data" if byte == SE else "sb"
        return b""


def page_lines(page):
    """The text of the page's sixteen lines as the screen shows them: CR LF split, heart codes
    (03h and a digit) removed, CP437 decoded, trailing blanks dropped."""
    lines = page.split(b"\r\n")
    if lines and lines[-1] == b"":
        lines.pop()
    return [HEART_CODE.sub(b"", line).decode("cp437").rstrip() for line in lines]


class CallerScreen:
    """An 80x25 ANSI terminal reading CP437, fed the raw bytes of a telnet session."""

    def __init__(self, columns=COLUMNS, rows=ROWS):
        self.screen = pyte.Screen(columns, rows)
        # A text stream: pyte then ignores the character-set designations boards send for
        # the Linux console (Mystic's ESC ( U), as a caller's CP437 terminal does.
        self.stream = pyte.Stream(self.screen)
        self.telnet = TelnetFilter()

    def feed(self, raw):
        """Takes the next bytes received from the board, in the order they came."""
        self.stream.feed(self.telnet.feed(raw).decode("cp437"))

    def rows(self):
        """The screen's text, one string per row, trailing blanks dropped."""
        return [row.rstrip() for row in self.screen.display]

    def page_problem(self, page):
        """None when every line of `page` (the bytes of RUMORAX.MSG) stands on consecutive rows
        of the screen, in order; else one line saying which line is missing or where the rows
        differ."""
        lines = page_lines(page)
        if len(lines) != PAGE_LINES:
            return f"the page has {len(lines)} lines, not {PAGE_LINES}"
        rows = self.rows()
        top = best_top(lines, rows)
        if top is None:
            return "no line of the page is on the screen"
        for number, line in enumerate(lines, 1):
            row = top + number - 1
            if not 0 <= row < len(rows):
                return (f"line {number} of the page ({shorten(line)}) is off the screen "
                        f"(the page's first line would be on row {top + 1} of 1-{len(rows)})")
            if shows(rows[row], number, line):
                continue
            elsewhere = any(shows(text, number, line) for text in rows)
            return (f"line {number} of the page ({shorten(line)}) is "
                    f"{'not in its place' if elsewhere or not line else 'not on the screen'}: "
                    f"row {row + 1} shows {shorten(rows[row])}")
        return None


def shows(row, number, line):
    """Whether a row of the screen shows the page's line `number`. The page's first line starts
    wherever the board left the cursor (after the echo of the caller's key, say), so its row
    need only end with it; every later line starts a row of its own."""
    return row.endswith(line) if number == 1 else row == line


def best_top(lines, rows):
    """The row (0-based, possibly off the screen) where the page's first line would stand for
    the most of its lines with text to sit on their rows; None when no such line is on the
    screen. Blank lines count for nothing: a cleared screen is blank everywhere."""
    scores = {}
    for number, line in enumerate(lines, 1):
        if not line:
            continue
        for row, text in enumerate(rows):
            if shows(text, number, line):
                scores[row - number + 1] = scores.get(row - number + 1, 0) + 1
    if not scores:
        return None
    return max(sorted(scores), key=lambda top: scores[top])


def shorten(text, width=40):
    text = text.strip()
    return repr(text if len(text) <= width else text[:width - 3] + "...")
