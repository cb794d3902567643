#!/usr/bin/env python3
"""The DOS ZIP tried as a sysop would: unpacked into a directory that DOSBox mounts as C:,
a CHAIN.TXT put beside RUMORAX.COM as its RUMORAX.DOC says, and the door run there with its
output in a file, which must hold the page with the caller's name and number; RUMORAX.MSG is
left beside it. DOSBox's own exit status says nothing about the program, hence the files.
Usage: try_dos_zip.py ZIP
"""
import os
import shutil
import subprocess
import sys
import tempfile
import zipfile

LIMIT = 60  # seconds for DOSBox to run its batch and end


def main():
    zip_path = sys.argv[1]
    scratch = tempfile.mkdtemp()
    try:
        drive = os.path.join(scratch, "drive")
        with zipfile.ZipFile(zip_path) as archive:
            archive.extractall(drive)
        with open(os.path.join(drive, "CHAIN.TXT"), "wb") as chain:
            chain.write(b"42\r\nJOE\r\nJoe Caller\r\n" + b"\r\n" * 10 + b"1\r\n")
        with open(os.path.join(drive, "RUN.BAT"), "wb") as batch:
            batch.write(b"@echo off\r\nRUMORAX.COM > OUT.TXT\r\n")
        config = os.path.join(scratch, "dosbox.conf")
        with open(config, "w") as out:
            out.write("[sdl]\nfullscreen=false\noutput=surface\n"
                      "[dosbox]\nmemsize=16\n[cpu]\ncore=normal\ncycles=max\n"
                      "[mixer]\nnosound=true\n[speaker]\npcspeaker=false\n"
                      f"[autoexec]\nmount c {drive}\nc:\ncall RUN.BAT\nexit\n")
        env = dict(os.environ, SDL_VIDEODRIVER="dummy", SDL_AUDIODRIVER="dummy", HOME=scratch)
        ran = subprocess.run(["timeout", "-k", "5", str(LIMIT), "dosbox", "-conf", config,
                              "-noconsole"], env=env, cwd=scratch, stdout=subprocess.DEVNULL,
                             stderr=subprocess.DEVNULL)
        if ran.returncode != 0:
            sys.exit(f"try_dos_zip: DOSBox did not finish its batch (exit {ran.returncode})")
        shown = open(os.path.join(drive, "OUT.TXT"), "rb").read()
        kept = os.path.exists(os.path.join(drive, "RUMORAX.MSG"))
        for what, good in [("the issue number", b"Issue Number: 42" in shown),
                           ("the real name", b" Joe Caller " in shown),
                           ("the heart colour codes", b"\x032" in shown),
                           ("RUMORAX.MSG beside the door", kept)]:
            if not good:
                sys.exit(f"try_dos_zip: {zip_path}: no {what}; the door wrote {shown[:300]!r}")
        print(f"{os.path.basename(zip_path)}: RUMORAX.COM ran in DOSBox from the unpacked ZIP "
              "and showed the page")
    finally:
        shutil.rmtree(scratch, ignore_errors=True)


if __name__ == "__main__":
    main()
