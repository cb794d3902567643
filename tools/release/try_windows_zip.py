#!/usr/bin/env python3
"""A Windows ZIP tried as a sysop would: unpacked into C:\\doors\\rumorax\\ of a fresh wine
prefix, and run by the Mystic command line its own README.TXT gives, by the tests' stand-in
board (tests/windows/launcher/stand_in_board.cpp), which listens on 127.0.0.1 only. A caller
connects, and must get the page with the name and number of the CHAIN.TXT in the node's temp
path, then the board's own line after the launcher has ended with exit code 0.
Usage: try_windows_zip.py ZIP STAND_IN_BOARD.EXE win64|win32
"""
import os
import re
import select
import shutil
import socket
import subprocess
import sys
import tempfile
import zipfile

LIMIT = 120  # seconds for any one wait


def fail(what):
    sys.exit(f"try_windows_zip: {what}")


def mystic_command(readme):
    """The menu data README.TXT gives for Mystic, its lines joined as the sysop reads them."""
    text = readme.decode("cp437").replace("\r\n", "\n")
    part = text[text.index("\nMYSTIC\n"):]
    part = " ".join(part.split())
    m = re.search(r"data (C:\\doors\\rumorax\\rumorax-node\.exe --board mystic [^.]*?%P)", part)
    if not m:
        fail("README.TXT gives no Mystic command line")
    return m.group(1)


def main():
    zip_path, board_exe, arch = sys.argv[1:4]
    scratch = tempfile.mkdtemp()
    env = dict(os.environ, WINEPREFIX=os.path.join(scratch, "prefix"), WINEARCH=arch,
               WINEDEBUG="-all")
    try:
        subprocess.run(["wineboot", "-i"], env=env, timeout=300, check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        drive = os.path.join(env["WINEPREFIX"], "drive_c")
        with zipfile.ZipFile(zip_path) as archive:
            archive.extractall(os.path.join(drive, "doors", "rumorax"))
            readme = archive.read("README.TXT")
        node = os.path.join(drive, "mystic", "temp1")
        os.makedirs(node)
        with open(os.path.join(node, "CHAIN.TXT"), "wb") as chain:
            chain.write(b"42\r\nJOE\r\nJoe Caller\r\n" + b"\r\n" * 10 + b"1\r\n")
        command = mystic_command(readme).replace("%P", "C:\\mystic\\temp1\\")
        program, arguments = command.split(" ", 1)

        board_dir = os.path.join(scratch, "board")
        os.makedirs(board_dir)
        board = subprocess.Popen(["wine", board_exe], stdout=subprocess.PIPE,
                                 stdin=subprocess.DEVNULL, cwd=board_dir, env=env)

        def line():
            ready, _, _ = select.select([board.stdout], [], [], LIMIT)
            if not ready:
                fail(f"the stand-in board said nothing for {LIMIT} s")
            return board.stdout.readline().decode().strip()

        port = int(line().split()[1])
        received = bytearray()
        with socket.create_connection(("127.0.0.1", port), timeout=LIMIT) as caller:
            caller.sendall(f"RUN mystic blocking {program} {arguments}\nC:\\mystic\\temp1\n"
                           .encode())
            while b"BOARD: back at the menu" not in received:
                block = caller.recv(65536)
                if not block:
                    break
                received += block
        ran = line()
        with socket.create_connection(("127.0.0.1", port), timeout=LIMIT) as caller:
            caller.sendall(b"QUIT\n")
        board.wait(timeout=LIMIT)
        said = open(os.path.join(board_dir, "launcher.txt"), "rb").read()
        for what, good in [
            (f"the launcher ended well ({ran})", ran.startswith("run exit=0 ")),
            ("the caller got the issue number", b"Issue Number: 42" in received),
            ("the caller got the real name", b" Joe Caller " in received),
            ("the caller got the page in colour", b"\x1b[0;1;33m" in received),
            ("the board went on after the door", b"BOARD: back at the menu" in received),
            (f"the launcher said nothing to the board ({said[:200]!r})", said == b""),
        ]:
            if not good:
                fail(f"{zip_path}: not so: {what}; the caller got {bytes(received[:300])!r}")
        print(f"{os.path.basename(zip_path)}: README.TXT's Mystic line ran in a fresh {arch} "
              f"prefix and showed the page")
    finally:
        subprocess.run(["wineserver", "-k"], env=env, stderr=subprocess.DEVNULL, timeout=LIMIT)
        shutil.rmtree(scratch, ignore_errors=True)


if __name__ == "__main__":
    main()
