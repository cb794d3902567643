"""The launcher on the ENiGMA½ stand-in (enigma.py): the README's entries for DOOR.SYS and
door32.sys (--pause --drop {dropFilePath}), one without --pause, and one with no drop file."""
import os
import unittest

import enigma
from harness import Scenarios, places, today
from users import TEX


class Enigma(Scenarios, unittest.TestCase):
    module, paused, unpaused, failing = enigma, "D", "L", "N"
    report = places.report(b"File not found", places.openDropFile)

    def test_door32_sys_and_nothing_left_in_the_drop_directory(self):
        dates = [today()]
        caller, door = self.call("3", TEX)
        page = self.assert_page(caller, door, dates + [today()])
        self.assertIsNone(door.screen.page_problem(page))
        self.finish(caller)
        # ENiGMA deleted its door32.sys, the launcher its CHAIN.TXT; the page stays.
        self.assertEqual(os.listdir(self.board.door_dir(caller.node)), ["RUMORAX.MSG"])


if __name__ == "__main__":
    unittest.main()
