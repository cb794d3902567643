"""The board callers' byte check (received_page.py) against captures of a real page: the
whole page passes in WWIV's colours, or plain for a caller without ANSI, after whatever the
board sent before it; a line lost, a colour wrong, colours sent to a caller without ANSI, or
another caller's name each fail, naming the line.
"""
import time
import unittest

from captures import MENU, PAGE, REAL_NAME, SHOWN, coloured, mystic_line_ends, plain, without_line
from received_page import Failed, check_page

TODAY = [time.strftime("%m-%d-%Y")]
# Mystic puts the cursor where its model of the screen has it before the door's first line.
CURSOR_MOVE = b"\x1b[15;1H"


def colour_swapped(page, first, second):
    return page.replace(b"\x03" + first, b"\x03\xff").replace(b"\x03" + second, b"\x03" + first) \
               .replace(b"\x03\xff", b"\x03" + second)


class ReceivedPage(unittest.TestCase):
    PASSING = {  # received, whether in colour
        "in colour after the menu and the key's echo": (MENU + b"R\r\n" + coloured(SHOWN), True),
        "in colour after a cursor move, lines ending CR CR LF": (
            MENU + b"R\r\n" + CURSOR_MOVE + mystic_line_ends(coloured(SHOWN)), True),
        "plain for a caller without ANSI": (MENU + b"R" + plain(SHOWN), False),
    }
    FAILING = {  # received, whether in colour, what the failure must say
        "the headline lost": (coloured(without_line(SHOWN, 11)), True, "line 11 "),
        "the last line lost": (coloured(without_line(SHOWN, 16)), True, "line 16 "),
        "two colours swapped": (coloured(colour_swapped(SHOWN, b"2", b"3")), True, "line 2: heart"),
        "colours for a caller without ANSI": (coloured(SHOWN), False, "line 2 "),
        "no colours for a caller with ANSI": (plain(SHOWN), True, "line 2 "),
    }

    def test_the_whole_page_passes(self):
        for name, (received, colours) in self.PASSING.items():
            with self.subTest(name):
                check_page(received, PAGE, REAL_NAME, TODAY, colours=colours)

    def test_a_page_not_as_written_fails_naming_the_line(self):
        for name, (received, colours, said) in self.FAILING.items():
            with self.subTest(name):
                with self.assertRaises(Failed) as failure:
                    check_page(received, PAGE, REAL_NAME, TODAY, colours=colours)
                self.assertIn(said, str(failure.exception))

    def test_the_headline_must_name_the_caller(self):
        with self.assertRaisesRegex(Failed, "does not name Bob"):
            check_page(coloured(SHOWN), PAGE, "Bob", TODAY)


if __name__ == "__main__":
    unittest.main()
