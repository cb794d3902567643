"""The launcher on the Talisman stand-in (talisman.py): the README's script (--pause --temp
temp "$1"), one without --pause, and one with a wrong --temp, whose error goes to Talisman's
log while the caller is told only that the door is not set up."""
import os
import unittest

import talisman
from harness import Scenarios


class Talisman(Scenarios, unittest.TestCase):
    module, paused, unpaused = talisman, "R", "U"
    plain_strips = False  # Talisman writes 1 on line 14 for every caller

    def test_failure_report_and_one_prompt(self):
        caller, door = self.call("W")
        self.assertIn(b"This door is not set up right on this node: please tell the sysop.",
                      door.received)
        self.assertNotIn(b"/nonexistent", door.received)
        caller.log_off()
        with open(os.path.join(self.board.home, "talisman.log"), "rb") as log:
            self.assertIn(b"/nonexistent/temp", log.read())


if __name__ == "__main__":
    unittest.main()
