"""What a caller may receive, made from one real run of the door, for the tests of the checks
the board callers use. CTest sets RUMORAX_DOOR to the door built beside its interpreter.
"""
import os
import re
import subprocess
import tempfile

REAL_NAME = "Pat Caller"
# WWIV's default colours for heart codes 0-9 as ANSI sequences, as a launcher sends them.
COLOURS = [b"0;37", b"0;1;36", b"0;1;33", b"0;35", b"0;1;37;44", b"0;32", b"0;1;31", b"0;1;34",
           b"0;33", b"0;36"]
# Telnet commands as boards send them: options, a subnegotiation (terminal type), a NOP.
NEGOTIATION = b"\xff\xfb\x01\xff\xfb\x03\xff\xfd\x18\xff\xfa\x18\x01\xff\xf0\xff\xf1"
MENU = b"\r\n\x1b[0;1;33mRumorax menu\x1b[0m\r\n(R) Rumorax  (G) Goodbye\r\nCommand: "


def door_page():
    """RUMORAX.MSG and what the door printed, from one run in a scratch node directory."""
    with tempfile.TemporaryDirectory() as node:
        with open(os.path.join(node, "CHAIN.TXT"), "wb") as chain:
            chain.write(f"5\r\nPAT\r\n{REAL_NAME}\r\n".encode())
        environment = {k: v for k, v in os.environ.items() if k != "COMSPEC"}
        shown = subprocess.run([os.environ["RUMORAX_DOOR"]], cwd=node, env=environment,
                               stdin=subprocess.DEVNULL, capture_output=True, timeout=30,
                               check=True).stdout
        with open(os.path.join(node, "RUMORAX.MSG"), "rb") as bulletin:
            return bulletin.read(), shown


PAGE, SHOWN = door_page()


def coloured(page):
    return re.sub(rb"\x03([0-9])", lambda m: b"\x1b[" + COLOURS[int(m[1])] + b"m", page)


def plain(page):
    return re.sub(rb"\x03[0-9]", b"", page)


def mystic_line_ends(page):
    return page.replace(b"\r\n", b"\r\r\n")


def without_line(page, number):
    lines = page.split(b"\r\n")
    del lines[number - 1]
    return b"\r\n".join(lines)


def scrolled_in(page):
    """The page arriving at the bottom of a screen already full of earlier text."""
    earlier = b"".join(b"earlier line %d\r\n" % n for n in range(40))
    return earlier + page
