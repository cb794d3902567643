"""The board callers' session against a board played on the other end of a socket pair: a
prompt found however its bytes were cut and whatever telnet commands and colours lie in it, each
prompt taken once, the first of several to show, the bounds of a wait, the hang-up, and the
terminal's answer to each cursor-position query however it arrived.
"""
import socket
import time
import unittest

from received_page import Failed
from telnet_session import CURSOR_AT_END, TelnetSession

IAC_WILL_ECHO = b"\xff\xfb\x01"


class Board:
    """The board's end: what it sends, and what the caller's end has answered."""

    def __init__(self, test, seconds=5, session=TelnetSession):
        self.sock, caller = socket.socketpair()
        self.session = session(caller, time.monotonic() + seconds)
        test.addCleanup(self.sock.close)
        test.addCleanup(caller.close)

    def send(self, *pieces):
        """Each piece reaches the caller in a read of its own."""
        for piece in pieces:
            self.sock.sendall(piece)
            self.session.receive(5)

    def answers(self):
        self.sock.setblocking(False)
        try:
            return self.sock.recv(4096)
        except BlockingIOError:
            return b""


class Silent(TelnetSession):
    def respond(self):
        pass


class ExpectTest(unittest.TestCase):
    def test_a_prompt_is_found_however_it_arrived(self):
        cases = {
            "in one piece": [b"Welcome\r\nNN: "],
            "cut in two": [b"Welcome\r\nN", b"N: "],
            "a colour inside it": [b"Welcome\r\nN\x1b[0;1;33mN: "],
            "a telnet command inside it": [b"Welcome\r\nN" + IAC_WILL_ECHO + b"N: "],
        }
        for name, pieces in cases.items():
            with self.subTest(name):
                board = Board(self)
                board.send(*pieces)
                self.assertEqual(board.session.expect(b"NN: ", "the name prompt"), b"NN: ")

    def test_a_prompt_is_taken_once(self):
        board = Board(self)
        board.send(b"Command: R\r\n")
        board.session.expect(b"Command: ", "the menu")
        self.assertIsNone(board.session.expect(b"Command: ", "the menu again", within=0.1))
        board.send(b"page\r\nCommand: ")
        self.assertEqual(board.session.expect(b"Command: ", "the menu again"), b"Command: ")

    def test_of_several_prompts_the_first_to_show(self):
        board = Board(self)
        board.send(b" Pause \r\nCommand: ")
        wanted = [b"Command: ", b" Pause "]
        self.assertEqual(board.session.expect(wanted, what="the prompt"), b" Pause ")
        self.assertEqual(board.session.expect(wanted, what="the prompt"), b"Command: ")

    def test_a_board_prompt_on_the_way_is_answered(self):
        board = Board(self)
        board.send(b"More? [Y/n/c]")
        met = []

        def on_the_way(text):
            if not met and b"More?" in text:
                met.append(text)
                board.session.send(b"\r")
                board.sock.sendall(b"\r\nthe rest\r\nCommand: ")
                return True
            return False
        board.session.expect(b"Command: ", "the menu", on_the_way=on_the_way)
        self.assertEqual(len(met), 1)
        self.assertEqual(board.answers(), b"\r")

    def test_the_ends_of_a_wait(self):
        cases = {  # seconds of the call, within, the board hangs up; what the wait must do
            "a bound passes first": (5, 0.1, False, None),
            "the call's deadline passes": (0.2, None, False, "timed out waiting for the menu"),
            "the deadline comes before the bound": (0.2, 5, False,
                                                    "timed out waiting for the menu"),
            "the board hangs up": (5, None, True, "connection closed while waiting for the menu"),
        }
        for name, (seconds, within, hang_up, failure) in cases.items():
            with self.subTest(name):
                board = Board(self, seconds)
                board.send(b"Welcome\r\n")
                if hang_up:
                    board.sock.close()
                if failure is None:
                    self.assertIsNone(board.session.expect(b"Command: ", "the menu", within))
                    continue
                with self.assertRaisesRegex(Failed, failure):
                    board.session.expect(b"Command: ", "the menu", within)


class HangUpTest(unittest.TestCase):
    def test_the_hang_up_is_awaited_and_bounded(self):
        board = Board(self)
        board.sock.sendall(b"Goodbye\r\n")
        board.sock.close()
        board.session.hang_up_wait()
        self.assertTrue(board.session.closed)
        self.assertEqual(bytes(board.session.raw), b"Goodbye\r\n")
        board = Board(self, seconds=0.2)
        with self.assertRaisesRegex(Failed, "did not hang up after log-off"):
            board.session.hang_up_wait()


class CursorQueryTest(unittest.TestCase):
    def test_each_query_is_answered_once(self):
        cases = {
            "one query": ([b"\x1b[6n"], 1),
            "a query cut in two": ([b"menu\x1b[", b"6n"], 1),
            "two queries, one read": ([b"\x1b[6n\x1b[6n"], 2),
            "two queries, two reads": ([b"\x1b[6n", b"text", b"\x1b[6n"], 2),
        }
        for name, (pieces, queries) in cases.items():
            with self.subTest(name):
                board = Board(self)
                board.send(*pieces)
                self.assertEqual(board.answers(), CURSOR_AT_END * queries)

    def test_a_terminal_without_ansi_answers_none(self):
        board = Board(self, session=Silent)
        board.send(b"\x1b[6n")
        self.assertEqual(board.answers(), b"")


if __name__ == "__main__":
    unittest.main()
