"""The launcher on the Mystic 1.10 stand-in (mystic.py): the README's `DC` item (--pause %P),
the item without a pause, with Mystic's own pause (`GD` of a file holding |PA), and with `%p`
in lower case, which Mystic expands to nothing."""
import unittest

import mystic
from harness import Scenarios, places


class Mystic(Scenarios, unittest.TestCase):
    module, paused, unpaused, failing = mystic, "R", "U", "P"
    report = places.report(b"File not found", places.openDropFile)  # run in Mystic's own dir

    def test_mystics_own_pause_in_place_of_the_launchers(self):
        self.assert_whole_at_the_key_wait("M", mystic.PAUSE_PROMPT)


if __name__ == "__main__":
    unittest.main()
