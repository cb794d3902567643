"""The launcher on the WWIV 5 stand-in (wwiv.py): the README's chain (--pause, "Pause after"
No), a chain with no pause at all, WWIV's own "Pause after" in place of --pause, and the door
run directly on WWIV's chain.txt."""
import unittest

import wwiv
from harness import Scenarios, places


class Wwiv(Scenarios, unittest.TestCase):
    module, paused, unpaused, failing = wwiv, "1", "2", "4"
    # chain.txt's lines end in LF but for line 20, so the door finds no third line.
    report = places.report(b"Input past end of file", places.readRealName)

    def test_wwivs_own_pause_after_in_place_of_the_launchers(self):
        self.assert_whole_at_the_key_wait("3", wwiv.PAUSE_PROMPT)


if __name__ == "__main__":
    unittest.main()
