"""The launcher on the Mystic 1.10 stand-in (mystic.py): the README's `DC` item (--pause %P),
the item without a pause, with Mystic's own pause (`GD` of a file holding |PA), and with `%p`
in lower case, which Mystic expands to nothing."""
import unittest

import mystic
from harness import Scenarios, places, today


class Mystic(Scenarios, unittest.TestCase):
    module, paused, unpaused, failing = mystic, "R", "U", "P"
    report = places.report(b"File not found", places.openDropFile)  # run in Mystic's own dir

    def test_mystics_own_pause_in_place_of_the_launchers(self):
        dates = [today()]
        caller, door = self.call("M")
        page = self.assert_page(caller, door, dates + [today()])
        self.assertEqual(door.prompt, mystic.PAUSE_PROMPT)
        self.assertIsNone(door.screen.page_problem(page))
        self.finish(caller)


if __name__ == "__main__":
    unittest.main()
