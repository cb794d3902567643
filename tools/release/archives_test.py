#!/usr/bin/env python3
"""The release's own checks (archives.py) against archives and texts that break each rule, so
that a check that lets a broken archive through is seen here and not on a sysop's board; and
the texts made from this README, which must keep within those rules."""
import os
import pathlib
import subprocess
import sys
import tempfile
import unittest
import zipfile

HERE = pathlib.Path(__file__).resolve().parent
sys.path.insert(0, str(HERE))
import archives  # noqa: E402

ROOT = HERE.parent.parent
VERSION = "1.0"
GOOD_DIZ = "".join(line + "\r\n" for line in archives.diz(VERSION)).encode("cp437")
GOOD_DOC = "Rumorax Trash 1.0 for DOS\r\n\r\n- \xc9\xcd\xbb a line of box drawing\r\n".encode(
    "latin-1")


class Texts(unittest.TestCase):
    """Each row a text, the limits it is held to, and what the check must say (None: fine)."""

    rows = [
        ("the DIZ as made", GOOD_DIZ, 45, 10, None),
        ("a DOC in CP437 with CR LF", GOOD_DOC, 79, 0, None),
        ("eleven DIZ lines", GOOD_DIZ + b"one more\r\n" * 3, 45, 10, "more than 10"),
        ("a DIZ line of 46 columns", b"x" * 46 + b"\r\n", 45, 10, "46 columns"),
        ("a DOC line of 80 columns", b"y" * 80 + b"\r\n", 79, 0, "80 columns"),
        ("a box character of 79 columns in UTF-8", "\u2550".encode() * 27 + b"\r\n", 79, 0,
         "UTF-8"),
        ("LF line ends", b"one\ntwo\n", 79, 0, "does not end with CR LF"),
        ("one LF among CR LF", b"one\r\ntwo\nthree\r\n", 79, 0, "other than CR LF"),
        ("a lone CR", b"one\rtwo\r\n", 79, 0, "other than CR LF"),
        ("no line end at the end", b"one\r\ntwo", 79, 0, "does not end with CR LF"),
        ("a tab", b"one\ttwo\r\n", 79, 0, "control characters 09h"),
        ("an end-of-file mark inside", b"one\r\n\x1a\r\n", 79, 0, "control characters 1Ah"),
    ]

    def test_rows(self):
        for what, data, columns, lines, says in self.rows:
            with self.subTest(what):
                problems = archives.text_problems(data, columns, lines)
                if says is None:
                    self.assertEqual(problems, [])
                else:
                    self.assertTrue(any(says in p for p in problems), problems)

    def test_the_readmes_parts_within_the_rules(self):
        parts = archives.sections((ROOT / "README.md").read_text(encoding="utf-8"))
        with tempfile.TemporaryDirectory() as scratch:
            for name, make in (("README.TXT", archives.windows_text),
                               ("RUMORAX.DOC", archives.dos_text)):
                with self.subTest(name):
                    path = os.path.join(scratch, name)
                    archives.write_text(make(parts, VERSION), path, "cp437")
                    data = pathlib.Path(path).read_bytes()
                    self.assertEqual(archives.text_problems(data, *archives.TEXT_LIMITS[name]), [])
                    # The commands a sysop copies are whole lines, not refilled prose.
                    if name == "README.TXT":
                        self.assertIn(b"\r\n    @echo off\r\n    \"C:\\doors\\rumorax\\rumorax-node.exe\" "
                                      b"--board talisman --pause --temp C:\\talisman\\temp %1 --socket %2\r\n", data)


class Zips(unittest.TestCase):
    """Each row an archive's members as (name, bytes), and what the check must say."""

    exe = b"MZ program"
    win = [("FILE_ID.DIZ", GOOD_DIZ), ("README.TXT", GOOD_DOC), ("LICENSE.TXT", b"MIT\r\n"),
           ("rumorax.exe", exe), ("rumorax-node.exe", exe)]
    dos = [("FILE_ID.DIZ", GOOD_DIZ), ("RUMORAX.DOC", GOOD_DOC), ("LICENSE.TXT", b"MIT\r\n"),
           ("RUMORAX.COM", exe)]
    rows = [
        ("the Windows zip as made", "win", win, None),
        ("the DOS zip as made", "dos", dos, None),
        ("no launcher", "win", win[:4], "not ["),
        ("an extra file", "dos", dos + [("NOTES.TXT", b"x\r\n")], "not ["),
        ("another order", "dos", [dos[1], dos[0]] + dos[2:], "not ["),
        ("a long name in the DOS zip", "dos", dos[:3] + [("RUMORAX-1.COM", exe)],
         "not an 8.3 name"),
        ("a lower-case name in the DOS zip", "dos", dos[:3] + [("rumorax.com", exe)],
         "not an 8.3 name"),
        ("README.TXT with LF", "win", [win[0], ("README.TXT", b"a\nb\n")] + win[2:],
         "README.TXT does not end with CR LF"),
        ("LICENSE.TXT in UTF-8", "dos", dos[:2] + [("LICENSE.TXT", "\u00a9 x\r\n".encode())]
         + dos[3:], "LICENSE.TXT is UTF-8"),
        ("a DIZ without the version first", "win",
         [("FILE_ID.DIZ", GOOD_DIZ.replace(b" v1.0", b""))] + win[1:], "name and version"),
        ("a DIZ of another version", "dos",
         [("FILE_ID.DIZ", GOOD_DIZ.replace(b"v1.0", b"v0.9"))] + dos[1:], "name and version"),
    ]

    def test_rows(self):
        with tempfile.TemporaryDirectory() as scratch:
            for number, (what, kind, members, says) in enumerate(self.rows):
                with self.subTest(what):
                    paths = []
                    for index, (name, data) in enumerate(members):
                        path = os.path.join(scratch, f"{number}-{index}")
                        pathlib.Path(path).write_bytes(data)
                        paths.append(f"{name}={path}")
                    zip_path = os.path.join(scratch, f"{number}.zip")
                    archives.make_zip(zip_path, paths)
                    problems = archives.zip_problems(zip_path, VERSION, kind)
                    if says is None:
                        self.assertEqual(problems, [])
                    else:
                        self.assertTrue(any(says in p for p in problems), problems)

    def test_members_carry_the_commits_time_and_no_owner(self):
        # What makes two packings of one commit the same bytes: nothing of the files' own
        # times, owners or modes goes in.
        with tempfile.TemporaryDirectory() as scratch:
            member = os.path.join(scratch, "m")
            pathlib.Path(member).write_bytes(GOOD_DIZ)
            os.chmod(member, 0o751)
            zip_path = os.path.join(scratch, "a.zip")
            old = os.environ.get("SOURCE_DATE_EPOCH")
            os.environ["SOURCE_DATE_EPOCH"] = "1700000000"
            try:
                archives.make_zip(zip_path, [f"FILE_ID.DIZ={member}"])
            finally:
                if old is None:
                    del os.environ["SOURCE_DATE_EPOCH"]
                else:
                    os.environ["SOURCE_DATE_EPOCH"] = old
            with zipfile.ZipFile(zip_path) as archive:
                info = archive.infolist()[0]
            self.assertEqual(info.date_time, (2023, 11, 14, 22, 13, 20))
            self.assertEqual((info.create_system, info.external_attr), (0, 0x20))

    def test_command_line_fails_on_a_broken_zip(self):
        with tempfile.TemporaryDirectory() as scratch:
            member = os.path.join(scratch, "m")
            pathlib.Path(member).write_bytes(b"x\n")
            zip_path = os.path.join(scratch, "broken.zip")
            archives.make_zip(zip_path, [f"FILE_ID.DIZ={member}"])
            run = subprocess.run([sys.executable, str(HERE / "archives.py"), "check-zip", zip_path,
                                  VERSION, "dos"], capture_output=True, text=True, timeout=60)
            self.assertEqual(run.returncode, 1)
            self.assertIn("FILE_ID.DIZ", run.stderr)


if __name__ == "__main__":
    unittest.main()
