"""The launcher on the Synchronet stand-in (synchronet.py): the README's program (the
launcher's --pause, "Pause After Execution" off), the board's own pause in its place, no pause
at all, a failing door under both pauses and under the launcher's alone, and the node
directory that keeps every drop file."""
import os
import re
import unittest

import synchronet
from harness import KEY_PROMPT, TELNET_OR_ESCAPE, Scenarios, places, today
from users import ANN, TEX

NOT_FOUND = places.report(b"File not found", places.openDropFile)


class Synchronet(Scenarios, unittest.TestCase):
    module, paused, unpaused, failing = synchronet, "2", "3", "5"
    report = NOT_FOUND  # no drop file in the node directory

    @staticmethod
    def headline(user):
        return user.real.upper()  # Synchronet writes CHAIN.TXT's lines 1-6 in capitals

    def test_launchers_pause_with_the_boards_pause_off(self):
        dates = [today()]
        caller, door = self.call("2")
        page = self.assert_page(caller, door, dates + [today()])
        self.assertEqual(door.prompt, KEY_PROMPT)
        self.assertIsNone(door.screen.page_problem(page))
        after = caller.back_to_menu()
        self.assertNotIn(synchronet.PAUSE_PROMPT, after)
        caller.log_off()

    def test_boards_own_pause_in_place_of_the_launchers(self):
        self.assert_whole_at_the_key_wait("1", synchronet.PAUSE_PROMPT)

    def test_a_failing_door_under_both_pauses_asks_twice(self):
        """--pause and "Pause After Execution" both on: the door's prompt, then the board's."""
        caller, door = self.call("4")
        self.assertEqual(door.prompt, KEY_PROMPT)
        self.assertIn(NOT_FOUND, re.sub(rb"\r+\n", b"\r\n", door.received))
        start = caller.mark
        caller.answer(synchronet.PAUSE_PROMPT)
        caller.answer(synchronet.MENU_PROMPT)
        asked = TELNET_OR_ESCAPE.sub(b"", caller.text()[start:])
        self.assertEqual((asked.count(KEY_PROMPT), asked.count(synchronet.PAUSE_PROMPT)), (0, 1))
        caller.log_off()

    def test_the_node_directory_keeps_every_drop_file(self):
        caller, door = self.call("6")  # DOOR32.SYS, no pause: the board is back at its menu
        self.assertEqual(door.prompt, synchronet.MENU_PROMPT)
        caller.log_off()
        second = self.call("1", TEX)[0]  # CHAIN.TXT, the next caller on the same node
        page = self.board.page(second.node)
        self.assertIn(b"TEXTUS PLAINER", page)
        self.assertEqual(sorted(os.listdir(self.board.door_dir(1))),
                         ["CHAIN.TXT", "DOOR32.SYS", "RUMORAX.MSG"])
        self.finish(second)
        self.assertNotIn(ANN.real.encode(), page)


if __name__ == "__main__":
    unittest.main()
