"""Whether the bytes a caller received hold the whole front page: the board callers' check.

Each line of RUMORAX.MSG must arrive, in order, as a line of what the caller received; for an
ANSI caller its heart codes (03h and a digit) as ANSI colours that give WWIV's attribute for the
digit, for a caller without ANSI as nothing at all. The screen check (screen.py) then says
whether the caller could read it.
"""
import re

# WWIV's compiled-in colours for heart codes 0-9, as PC text attributes; the launcher uses them.
WWIV_COLOURS = [7, 11, 14, 5, 31, 2, 12, 9, 6, 3]
ANSI_TO_PC = [0, 4, 2, 6, 1, 5, 3, 7]  # ANSI colour order is BGR-reversed against the PC's
TELNET = rb"\xff[\xfb-\xfe].|\xff\xfa.*?\xff\xf0|\xff[^\xfa]"
ESCAPE = rb"\x1b\[[0-9;?]*[A-Za-z]"
TELNET_OR_ESCAPE = re.compile(TELNET + rb"|" + ESCAPE, re.S)
SGR = rb"\x1b\[[0-9;]*m"
HEADLINE_LINE = 11  # of the sixteen
PAGE_LINES = 16


class Failed(Exception):
    pass


class LineWrong(Failed):
    """A line of the page that did not arrive as written, by its number."""

    def __init__(self, number, message):
        super().__init__(message)
        self.number = number


def without_telnet(received):
    return re.sub(TELNET, b"", received, flags=re.S)


def attributes(sequences, state):
    """Applies SGR sequences to a PC text attribute (blink, background, bright, foreground)."""
    for params in re.findall(rb"\x1b\[([0-9;]*)m", sequences):
        for p in [int(p) if p else 0 for p in params.split(b";")]:
            if p == 0:
                state = 7
            elif p == 1:
                state |= 0x08
            elif p == 5:
                state |= 0x80
            elif p == 22:
                state &= ~0x08
            elif p == 25:
                state &= ~0x80
            elif 30 <= p <= 37:
                state = (state & ~0x07) | ANSI_TO_PC[p - 30]
            elif 40 <= p <= 47:
                state = (state & ~0x70) | ANSI_TO_PC[p - 40] << 4
    return state


def line_pattern(line, colours, first=False):
    """A received line for one line of the bulletin: its text, and SGR sequences in place of
    each heart code (nothing without colours). The page's first line starts wherever the board
    left the cursor, so it may follow anything on its received line (an echo, a cursor move)."""
    parts = re.split(rb"\x03([0-9])", line)
    pattern = (b".*?" if first else b"") + re.escape(parts[0])
    for i in range(1, len(parts), 2):
        pattern += (b"((?:" + SGR + b")+)" if colours else b"") + re.escape(parts[i + 1])
    return re.compile(pattern, re.S), [int(d) for d in parts[1::2]]


def check_lines(lines, got, state, colours):
    """Each line of the bulletin arrived as the next received line, its heart codes as ANSI
    colours that give WWIV's attribute for the digit on a terminal whose colours were `state`."""
    for number, line in enumerate(lines, 1):
        pattern, digits = line_pattern(line, colours, first=number == 1)
        arrived = got[number - 1] if number <= len(got) else None
        match = pattern.fullmatch(arrived) if arrived is not None else None
        if match is None:
            shown = repr(arrived)[:100] if arrived is not None else "nothing"
            raise LineWrong(number, f"line {number} of the page did not arrive as written: "
                                    f"{shown}")
        for digit, sequences in zip(digits, match.groups()):
            state = attributes(sequences, state)
            if state != WWIV_COLOURS[digit]:
                raise LineWrong(number, f"line {number}: heart code {digit} arrived as "
                                        f"{sequences!r}, attribute {state}, "
                                        f"not {WWIV_COLOURS[digit]}")


def page_lines(page):
    if page is None:
        raise Failed("no RUMORAX.MSG in the node's directory")
    lines = page.split(b"\r\n")
    if lines[-1] == b"":
        lines.pop()
    if len(lines) != PAGE_LINES:
        raise Failed(f"RUMORAX.MSG has {len(lines)} lines, not {PAGE_LINES}")
    return lines


def check_page(received, page, real_name, dates, colours=True):
    """Raises Failed unless `received` (telnet commands removed) holds the sixteen lines of
    `page` in order, coloured as above or, without colours, with no SGR sequence in them; the
    headline naming `real_name` and the page dated one of `dates`."""
    lines = page_lines(page)
    got = re.split(rb"\r*\n", received)
    first = line_pattern(lines[0], colours, first=True)[0]
    # The page starts at the first received line from which all sixteen arrive in order; when
    # there is none, the start that came nearest says what went wrong.
    starts = [i for i, line in enumerate(got) if first.fullmatch(line)]
    if not starts:
        raise Failed(f"the page's first line never arrived ({len(received)} bytes received)")
    nearest = None
    for start in starts:
        try:
            check_lines(lines, got[start:], attributes(b"\n".join(got[:start]), 7), colours)
            break
        except LineWrong as wrong:
            nearest = wrong if nearest is None or wrong.number > nearest.number else nearest
    else:
        raise nearest
    headline = TELNET_OR_ESCAPE.sub(b"", got[start + HEADLINE_LINE - 1])
    if real_name.encode() not in headline:
        raise Failed(f"the headline does not name {real_name}: {headline!r}")
    if not any(b"Date: " + date.encode() in received for date in dates):
        raise Failed(f"the page is not dated {' or '.join(dates)}")
