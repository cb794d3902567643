#!/usr/bin/env python3
"""Runs one stand-in board: stand_in.py BOARD HOME LAUNCHER DOOR LOOPS [LIFETIME], BOARD one
of wwiv, synchronet, mystic, enigma, talisman (see board.py)."""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import board  # noqa: E402
from enigma import Enigma  # noqa: E402
from mystic import Mystic  # noqa: E402
from synchronet import Synchronet  # noqa: E402
from talisman import Talisman  # noqa: E402
from wwiv import Wwiv  # noqa: E402

BOARDS = {b.name: b for b in (Wwiv, Synchronet, Mystic, Enigma, Talisman)}

if __name__ == "__main__":
    board.main(BOARDS)
