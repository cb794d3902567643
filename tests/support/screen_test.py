"""The screen check against captures made from a real page of the door (captures.py): it must
pass on a whole page however the bytes were cut and whatever came before, and fail, saying what
is wrong, on the screens a board leaves when it clears, drops a line or paints its menu over
the page.
"""
import unittest

from captures import (MENU, NEGOTIATION, PAGE, REAL_NAME, SHOWN, coloured, mystic_line_ends,
                      plain, scrolled_in, without_line)
from screen import CallerScreen, TelnetFilter

# Mystic's repaint from its own model of the screen: the cursor put back where the menu stood
# before the page scrolled it away, the menu drawn there, each row cleared to its end.
def painted_over(row):
    return b"".join(b"\x1b[%d;1H%s\x1b[K" % (row + i, text)
                    for i, text in enumerate([b"Rumorax menu", b"(R) Rumorax", b"Command: "]))


PASSING = {
    "in colour between a menu and its prompt, telnet commands around": (
        NEGOTIATION + MENU + b"R" + coloured(SHOWN) + NEGOTIATION + b"\r\nHit any key "),
    "in colour with each line ending CR CR LF": mystic_line_ends(coloured(SHOWN)),
    "without colour, scrolled up from the bottom of a full screen": scrolled_in(plain(SHOWN)),
    "in colour, then a pause prompt on the next row": coloured(SHOWN) + b"\x1b[0m[Hit a key]",
}

FAILING = {  # the capture, and what the failure line must say
    "nothing received": (b"", "no line of the page is on the screen"),
    "the screen cleared after the page": (
        coloured(SHOWN) + b"\x1b[2J\x1b[H" + MENU, "no line of the page is on the screen"),
    "the headline dropped": (coloured(without_line(SHOWN, 11)), "line 11 of the page"),
    "the headline missing at the bottom of a full screen": (
        scrolled_in(coloured(without_line(SHOWN, 11))), "is not on the screen"),
    "the menu painted over the last rows": (
        coloured(SHOWN) + painted_over(14), "row 14 shows 'Rumorax menu'"),
    "the menu painted over the headline": (coloured(SHOWN) + painted_over(11), "line 11 "),
    "heart codes shown raw": (SHOWN, "no line of the page"),
    "the menu scrolling the page's top away": (
        scrolled_in(coloured(SHOWN)) + MENU * 4, "line 1 of the page"),
}


def screen_of(capture, chunk=None):
    screen = CallerScreen()
    step = chunk or max(1, len(capture))
    for start in range(0, len(capture), step):
        screen.feed(capture[start:start + step])
    return screen


class PageOnScreen(unittest.TestCase):
    def test_a_whole_page_passes(self):
        for name, capture in PASSING.items():
            for chunk in (None, 1, 7):
                with self.subTest(name, chunk=chunk):
                    screen = screen_of(capture, chunk)
                    self.assertIsNone(screen.page_problem(PAGE), "\n".join(screen.rows()))

    def test_a_page_not_whole_on_screen_fails_saying_where(self):
        for name, (capture, said) in FAILING.items():
            with self.subTest(name):
                problem = screen_of(capture).page_problem(PAGE)
                self.assertIsNotNone(problem)
                self.assertIn(said, problem)
                self.assertNotIn("\n", problem)

    def test_the_headline_names_the_caller_on_screen(self):
        rows = screen_of(coloured(SHOWN)).rows()
        self.assertTrue(any(REAL_NAME in row for row in rows), rows)

    def test_a_bulletin_that_is_not_a_page_is_said_to_be_so(self):
        problem = screen_of(SHOWN).page_problem(without_line(PAGE, 3))
        self.assertEqual(problem, "the page has 15 lines, not 16")


class Telnet(unittest.TestCase):
    CASES = {  # received, the data in it
        "IAC IAC is one 0xFF byte": (b"A\xff\xffB", b"A\xffB"),
        "option commands take three bytes": (b"A\xff\xfb\x01B\xff\xfe\x22C", b"ABC"),
        "a subnegotiation runs to IAC SE": (b"A\xff\xfa\x1f\x00\x50\x00\x19\xff\xf0B", b"AB"),
        "IAC IAC inside a subnegotiation does not end it": (
            b"A\xff\xfa\x18\xff\xff\xf0x\xff\xf0B", b"AB"),
        "other commands take two bytes": (b"A\xff\xf1B\xff\xf9C", b"ABC"),
        "CP437 line drawing passes": (b"\xc9\xcd\xbb", b"\xc9\xcd\xbb"),
    }

    def test_commands_are_dropped_wherever_the_reads_cut_them(self):
        for name, (received, data) in self.CASES.items():
            for cut in range(len(received) + 1):
                with self.subTest(name, cut=cut):
                    telnet = TelnetFilter()
                    self.assertEqual(telnet.feed(received[:cut]) + telnet.feed(received[cut:]),
                                     data)

    def test_the_screen_shows_0xff_as_cp437_does(self):
        self.assertEqual(screen_of(b"A\xff\xffB").rows()[0], "A\u00a0B")


class CodePage(unittest.TestCase):
    def test_every_byte_stays_cp437_whatever_character_set_the_board_designates(self):
        for designation in (b"", b"\x1b(U", b"\x1b(0", b"\x1b)0\x0e"):
            with self.subTest(designation=designation):
                self.assertEqual(screen_of(designation + b"\xf8\xb0\xcd qx").rows()[0],
                                 "\u00b0\u2591\u2550 qx")


if __name__ == "__main__":
    unittest.main()
