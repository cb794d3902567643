#!/usr/bin/env python3
"""Runs RUMORAX.COM on a real DOS kernel: FreeDOS booted from a floppy image under QEMU.

DOSBox has its own DOS, which never raises a critical error and whose console cannot be sent
keys; the FreeDOS kernel and its FreeCOM shell behave as a DOS board's machine would. Each
boot runs one AUTOEXEC.BAT and ends QEMU itself through the isa-debug-exit port, so a boot
that does not end by itself has hung (an "Abort, Retry, Fail?" waiting for a key looks just
like that); its screen is then saved and shown.

What the door writes is read on COM1, carried to a Unix socket: FreeCOM 0.82's TYPE cuts a
page that it writes to a redirected file, but hands it whole to a character device. Files the
door leaves are read back from the images with mtools afterwards. The test and the guest meet
at fixed points: the batch echoes a marker line, and SERWAIT.COM (below) sends ENQ and waits
for a byte from the test, which meanwhile ejects a disk or types keys through QMP.

Boot one has the console on COM1 (CTTY): the normal run, the bad drop files, a read-only
bulletin (ATTRIB +R), a full floppy in B: and the break setting and handlers around runs.
Boot two has the video console: a write-protected B:, the same drive emptied, and the key wait.
"""
import argparse
import ctypes
import json
import os
import re
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time
from pathlib import Path

from doslib import (DROP_FILE_FAILURES, EARLIER, Suite, chain, date_of, free_bytes, parse_probe,
                    places, report)

BOOT_SECONDS = 60  # a boot takes a few seconds; past this it is taken as hung
STEP_SECONDS = 30  # the longest the test waits for the guest to reach a fixed point
STILL_WAITING_SECONDS = 3

# out 0F4h with 0 (QEMU exits with status 1), then int 20h in case it did not.
POWER_OFF = bytes.fromhex("B000 E6F4 CD20")
# mov dx,3F8h; mov al,5; out dx,al (ENQ on COM1); mov dx,3FDh; wait: in al,dx; test al,1;
# jz wait (until a byte has come in); mov dx,3F8h; in al,dx (take it); int 20h.
SERIAL_WAIT = bytes.fromhex("BAF803 B005 EE BAFD03 EC A801 74FB BAF803 EC CD20")
ENQ = b"\x05"

# What the image keeps of the shared floppy: the kernel (hidden), FreeCOM, its CONFIG.SYS
# with HIMEM, and ATTRIB. The rest only takes room.
UNNEEDED = ["GAMES", "DEMOS", "VIM.EXE", "NASM.EXE", "PRIMES.EXE", "DEBUG.COM", "CLOCK.COM",
            "HELLO.ASM", "HELLO.COM", "PI.COM", "SIERPI~1.COM", "TEST.COM", "X86TEST.ASM",
            "CAL.COM", "CPULEVEL.COM", "README", "FOO", "FDOS/EDIT.EXE", "FDOS/XCOPY.EXE"]

SAM = chain(b"42", b"SYSOP", b"Sam Sysop")
WIDE = chain(b"7" * 600, b"SYSOP", b"Sam Sysop")  # a bulletin of more than one cluster


def mtools(*command):
    return subprocess.run(list(command), check=True, stdout=subprocess.PIPE,
                          env=dict(os.environ, MTOOLS_SKIP_CHECK="1")).stdout


def put_file(image, name, data, scratch):
    local = scratch / "upload"
    local.write_bytes(data)
    mtools("mcopy", "-o", "-i", str(image), str(local), "::" + name)


def get_file(image, name):
    result = subprocess.run(["mtype", "-i", str(image), "::" + name], stdout=subprocess.PIPE,
                            stderr=subprocess.DEVNULL, env=dict(os.environ, MTOOLS_SKIP_CHECK="1"))
    return result.stdout if result.returncode == 0 else None


def batch(lines):
    return "".join(line + "\r\n" for line in ["@echo off"] + lines).encode()


def die_with_parent():
    """In QEMU's child process: a test killed by its time limit takes QEMU with it."""
    PR_SET_PDEATHSIG = 1
    ctypes.CDLL(None, use_errno=True).prctl(PR_SET_PDEATHSIG, signal.SIGKILL)


class Machine:
    """One QEMU boot, with COM1 and QMP on Unix sockets that this side listens on."""

    def __init__(self, scratch, boot, second, second_read_only=False):
        self.scratch = Path(tempfile.mkdtemp(dir=scratch))
        self.serial = bytearray()
        self.closed = False
        self.lost = False  # a fixed point was missed: the guest is not where the test thinks
        self.lock = threading.Condition()
        listeners = {}
        for name in ["com1", "qmp"]:
            listener = socket.socket(socket.AF_UNIX)
            listener.bind(str(self.scratch / name))
            listener.listen(1)
            listener.settimeout(STEP_SECONDS)
            listeners[name] = listener
        drive_b = f"file={second},format=raw,if=floppy,index=1"
        if second_read_only:
            drive_b += ",readonly=on"
        # -no-reboot: a guest that resets ends QEMU (status 0) instead of booting again.
        self.qemu = subprocess.Popen(
            ["qemu-system-i386", "-nodefaults", "-no-reboot", "-vga", "std", "-display", "none",
             "-m", "16",
             "-drive", f"file={boot},format=raw,if=floppy,index=0", "-drive", drive_b,
             "-boot", "a", "-device", "isa-debug-exit,iobase=0xf4,iosize=0x04",
             "-chardev", f"socket,id=com1,path={self.scratch / 'com1'}", "-serial", "chardev:com1",
             "-chardev", f"socket,id=qmp,path={self.scratch / 'qmp'}",
             "-mon", "chardev=qmp,mode=control"],
            stdin=subprocess.DEVNULL, preexec_fn=die_with_parent)
        self.started = time.monotonic()
        try:
            self.com1, _ = listeners["com1"].accept()
            qmp, _ = listeners["qmp"].accept()
        except OSError:
            self.kill()
            raise
        self.qmp = qmp.makefile("rwb")
        threading.Thread(target=self._read_serial, daemon=True).start()
        self.qmp.readline()
        self.command("qmp_capabilities")

    def _read_serial(self):
        while True:
            try:
                data = self.com1.recv(4096)
            except OSError:
                data = b""
            with self.lock:
                if not data:
                    self.closed = True
                    self.lock.notify_all()
                    return
                self.serial.extend(data)
                self.lock.notify_all()

    def command(self, name, **arguments):
        """QMP's answer; once QEMU has gone (the boot ended early), an error like any other."""
        try:
            self.qmp.write(json.dumps({"execute": name, "arguments": arguments}).encode() + b"\n")
            self.qmp.flush()
            while True:
                answer = json.loads(self.qmp.readline() or b'{"error": "QMP closed"}')
                if "return" in answer or "error" in answer:
                    return answer
        except OSError as error:
            return {"error": str(error)}

    def wait_for(self, text, start=0):
        """The end of text's first appearance on COM1 from start, or None past the limit (and
        at once for every later wait, since the guest went astray)."""
        deadline = time.monotonic() + STEP_SECONDS
        with self.lock:
            while True:
                found = self.serial.find(text, start)
                if found >= 0:
                    return found + len(text)
                left = deadline - time.monotonic()
                if left <= 0 or self.closed or self.lost:
                    self.lost = True
                    return None
                self.lock.wait(left)

    def output(self):
        with self.lock:
            return bytes(self.serial)

    def memory(self, address, size):
        dump = self.scratch / "memory"
        if "error" in self.command("pmemsave", val=address, size=size, filename=str(dump)):
            return bytes(size)
        return dump.read_bytes()

    def screen(self):
        """The 80 by 25 text screen, from the video memory."""
        cells = self.memory(0xB8000, 80 * 25 * 2)[::2].decode("cp437")
        return "\n".join(cells[row * 80:row * 80 + 80].rstrip() for row in range(25))

    def keys_waiting(self):
        """Keys in the BIOS keyboard buffer (its head and tail pointers at 0040:001A)."""
        pointers = self.memory(0x41A, 4)
        head, tail = (int.from_bytes(pointers[i:i + 2], "little") for i in (0, 2))
        return (tail - head) % 32 // 2

    def send_key(self, key):
        return self.command("send-key", keys=[{"type": "qcode", "data": key}])

    def finish(self, hang_dir):
        """True when the boot ended itself; else the screen is saved and shown, and QEMU killed."""
        try:
            left = BOOT_SECONDS - (time.monotonic() - self.started)
            status = self.qemu.wait(timeout=max(1, left))
            print(f"     (the boot took {time.monotonic() - self.started:.1f} s)", flush=True)
            return status == 1
        except subprocess.TimeoutExpired:
            hang_dir.mkdir(parents=True, exist_ok=True)
            picture = hang_dir / "freedos-hang.ppm"
            self.command("screendump", filename=str(picture))
            print(f"the boot hung; its screen ({picture}):\n{self.screen()}", flush=True)
            return False
        finally:
            self.kill()

    def kill(self):
        if self.qemu.poll() is None:
            self.qemu.kill()
            self.qemu.wait()
        if hasattr(self, "com1"):
            self.com1.close()

    def __enter__(self):
        return self

    def __exit__(self, *exception):
        self.kill()


def sections(serial):
    """The COM1 output cut at the marker lines that the batch echoes: name -> what followed.
    FreeCOM keeps the space before a redirection's ">" in what it echoes."""
    parts = re.split(rb"==([A-Z0-9-]+)== ?\r\n", serial)
    return {parts[i].decode(): parts[i + 1] for i in range(1, len(parts) - 1, 2)}


def mark(name, device=""):
    return f"echo =={name}=={device}"


def door_case(name, directory):
    """The door in a directory of A:, its exit code told on the console (COM1)."""
    return [mark(name), f"cd \\{directory}", "A:\\RUMORAX.COM", "if errorlevel 1 echo nonzero",
            "cd \\"]


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--com-dir", required=True, type=Path, help="holds RUMORAX.COM, PROBE.COM")
    parser.add_argument("--posix-door", required=True, help="the POSIX build's rumorax")
    parser.add_argument("--floppy", required=True, type=Path, help="the FreeDOS boot floppy")
    parser.add_argument("--hang-dir", type=Path, default=Path("build-dos"),
                        help="where the screen of a hung boot is saved")
    parser.add_argument("--faketime", required=True, help="the path of libfaketime.so.1")
    args = parser.parse_args()
    args.posix_door = str(Path(args.posix_door).resolve())
    args.com_dir = args.com_dir.resolve()

    scratch = Path(tempfile.mkdtemp(prefix="rumorax-freedos-"))
    try:
        suite = Suite(args, scratch)
        serial_boot(suite, args, scratch)
        console_boot(suite, args, scratch)
    finally:
        shutil.rmtree(scratch, ignore_errors=True)
    return suite.summary()


def boot_image(args, scratch, name, autoexec, directories):
    """The shared floppy, less what is not needed, with the door, helpers and case directories."""
    image = scratch / name
    shutil.copy(args.floppy, image)
    os.chmod(image, 0o644)
    for unneeded in UNNEEDED:
        tool = "mdeltree" if "." not in unneeded else "mdel"
        mtools(tool, "-i", str(image), "::" + unneeded)
    for program in ["RUMORAX.COM", "PROBE.COM"]:
        put_file(image, program, (args.com_dir / program).read_bytes(), scratch)
    put_file(image, "OFF.COM", POWER_OFF, scratch)
    put_file(image, "SERWAIT.COM", SERIAL_WAIT, scratch)
    put_file(image, "AUTOEXEC.BAT", batch(autoexec + ["A:\\OFF.COM"]), scratch)
    for directory, files in directories.items():
        mtools("mmd", "-i", str(image), "::" + directory)
        for file, data in files.items():
            put_file(image, f"{directory}/{file}", data, scratch)
    return image


def blank_floppy(scratch, name, files):
    image = scratch / name
    mtools("mformat", "-C", "-i", str(image), "-f", "720", "::")
    for file, data in files.items():
        put_file(image, file, data, scratch)
    return image


def probe_cases(setting):
    """The break setting and handlers before, inside and after a normal and a failed run."""
    s = setting.upper()
    return [f"BREAK {s}", mark(f"BEFORE-{s}"), "A:\\PROBE.COM", "if errorlevel 3 echo three",
            "set COMSPEC=A:\\PROBE.COM", mark(f"CHILD-{s}"), "cd \\PROBE", "A:\\RUMORAX.COM",
            "if errorlevel 1 echo nonzero", "cd \\", "set COMSPEC=A:\\COMMAND.COM",
            mark(f"AFTER-RUN-{s}"), "A:\\PROBE.COM",
            mark(f"FAILED-{s}"), "cd \\NODROP", "A:\\RUMORAX.COM", "cd \\",
            mark(f"AFTER-FAILURE-{s}"), "A:\\PROBE.COM"]


def serial_boot(suite, args, scratch):
    directories = {
        "NORMAL": {"CHAIN.TXT": SAM, "RUMORAX.MSG": EARLIER},
        "NODROP": {"RUMORAX.MSG": EARLIER},
        "SHORT": {"CHAIN.TXT": chain(b"42", b"SYSOP"), "RUMORAX.MSG": EARLIER},
        "TOOLONG": {"CHAIN.TXT": chain(b"7" * 32767, b"SYSOP", b"Sam Sysop"),
                    "RUMORAX.MSG": EARLIER},
        "RO": {"CHAIN.TXT": SAM, "RUMORAX.MSG": EARLIER},
        "PROBE": {"CHAIN.TXT": SAM},
        "REDIR": {"CHAIN.TXT": SAM},
    }
    autoexec = ["CTTY COM1", "set COMSPEC=A:\\COMMAND.COM",
                "A:\\FDOS\\ATTRIB.COM +R \\RO\\RUMORAX.MSG"]
    autoexec += door_case("NORMAL", "NORMAL")
    autoexec += [mark("SHELL"), "cd \\NORMAL", "A:\\COMMAND.COM /C TYPE RUMORAX.MSG", "cd \\"]
    autoexec += ["cd \\REDIR", "A:\\RUMORAX.COM > DOOR.TXT",
                 "A:\\COMMAND.COM /C TYPE RUMORAX.MSG > SHELL.TXT", "cd \\"]
    for name in ["NODROP", "SHORT", "TOOLONG", "RO"]:
        autoexec += door_case(name, name)
    autoexec += [mark("FULL"), "B:", "A:\\RUMORAX.COM", "if errorlevel 1 echo nonzero", "A:"]
    autoexec += probe_cases("on") + probe_cases("off") + [mark("END")]
    boot = boot_image(args, scratch, "serial.img", autoexec, directories)

    full = blank_floppy(scratch, "full.img", {"CHAIN.TXT": WIDE})
    put_file(full, "FILLER.BIN", b"\0" * (free_bytes(full) - 1024), scratch)

    with Machine(scratch, boot, full) as machine:
        ended = machine.finish(args.hang_dir)
        output = machine.output()
    suite.check("console on COM1: the boot ended by itself", ended)
    suite.check("console on COM1: no \"Abort, Retry, Fail?\" asked", b"Abort" not in output,
                repr(output[-200:]))
    got = sections(output)
    check_normal(suite, boot, got)
    check_failures(suite, boot, got)
    check_full(suite, full, got.get("FULL"))
    for setting in ["on", "off"]:
        check_probe(suite, got, setting)


def check_normal(suite, boot, got):
    bulletin = get_file(boot, "NORMAL/RUMORAX.MSG") or b""
    page = got.get("NORMAL", b"")
    suite.check("normal run: the bulletin is the POSIX build's for the same date and digits",
                suite.same_as_posix(SAM, bulletin))
    suite.check("normal run: sixteen CR LF lines", bulletin.count(b"\r\n") == 16)
    suite.check("normal run: the whole page arrives on COM1", bulletin != b"" and bulletin in page,
                f"{len(page)} bytes")
    suite.check("normal run: COM1 shows what the shell's own TYPE of it shows, nothing more",
                page == got.get("SHELL") and page != b"",
                repr(page[-40:]))
    suite.check("normal run: exit code 0", b"nonzero" not in page)

    # FreeCOM 0.82's TYPE as a secondary shell drops its last block when writing to a file.
    redirected = get_file(boot, "REDIR/DOOR.TXT")
    bulletin = get_file(boot, "REDIR/RUMORAX.MSG") or b""
    suite.check("redirected to a file: the door's page is what FreeCOM's own TYPE writes there",
                redirected == get_file(boot, "REDIR/SHELL.TXT") and bulletin != b"",
                f"{len(redirected or b'')} bytes")
    print(f"     (FreeCOM's TYPE to a file: {len(redirected or b'')} of {len(bulletin)} bytes)")


def check_failures(suite, boot, got):
    cases = DROP_FILE_FAILURES + [
        ("RO", b"Path/File access error", places.createBulletin,
         "bulletin made read-only by ATTRIB +R"),
    ]
    for name, message, place, what in cases:
        out = got.get(name)
        suite.check(f"{what}: report and exit code 0", out == report(message, place), repr(out))
        suite.check(f"{what}: earlier bulletin left as it was",
                    get_file(boot, f"{name}/RUMORAX.MSG") == EARLIER)
    attributes = mtools("mattrib", "-i", str(boot), "::RO/RUMORAX.MSG")
    suite.check("ATTRIB +R set the read-only attribute (harness check)",
                b"R" in attributes.split(b"::")[0], repr(attributes))


def check_full(suite, full, out):
    suite.check("full floppy: report and exit code 0",
                out == report(b"Disk full", places.writeBulletin), repr(out))
    partial = get_file(full, "RUMORAX.MSG") or b""
    whole = suite.posix_bulletin(WIDE, date_of(partial), 0, 0) if partial else b""
    suite.check("full floppy: the part written before stays on disk",
                len(partial) >= 512 and whole.startswith(partial), f"{len(partial)} bytes")


def check_probe(suite, got, setting):
    label = f"BREAK {setting.upper()}"
    section = {name: got.get(f"{name}-{setting.upper()}", b"")
               for name in ["BEFORE", "CHILD", "AFTER-RUN", "FAILED", "AFTER-FAILURE"]}
    before = parse_probe(section["BEFORE"].split(b"three")[0])
    child = parse_probe(section["CHILD"])
    on = setting.encode()

    def as_found(probe):
        return probe.get("break") == on and before.get("int23") is not None and all(
            probe.get(vector) == before.get(vector) for vector in ["int23", "int24"])

    suite.check(f"{label}: the shell set it and the batch sees PROBE's exit code (harness check)",
                before.get("break") == on and b"three" in section["BEFORE"])
    suite.check(f"{label}: the interpreter gets the tail \"/C TYPE RUMORAX.MSG\" and CR",
                child.get("tail") == b"\x13/C TYPE RUMORAX.MSG\r", repr(child.get("tail")))
    suite.check(f"{label}: the interpreter runs with the setting and handlers found at start",
                as_found(child), f"before {before}, child {child}")
    suite.check(f"{label}: the interpreter's exit code 3 is not the door's",
                section["CHILD"] != b"" and b"nonzero" not in section["CHILD"])
    suite.check(f"{label}: the failure was reported",
                section["FAILED"] == report(b"File not found", places.openDropFile))
    for what, name in [("a normal run", "AFTER-RUN"), ("a failed run", "AFTER-FAILURE")]:
        after = parse_probe(section[name])
        suite.check(f"{label}: setting and handlers as found after {what}", as_found(after),
                    f"before {before}, after {after}")


def console_boot(suite, args, scratch):
    """Boot two: the write-protected and the empty drive, then the key wait at the console."""
    to_com1 = " > COM1"
    autoexec = [mark("PROTECTED", to_com1), "B:", "A:\\RUMORAX.COM > COM1",
                "if errorlevel 1 echo nonzero > COM1",
                mark("EJECT", to_com1), "A:\\SERWAIT.COM",
                mark("EMPTY", to_com1), "A:\\RUMORAX.COM > COM1",
                "if errorlevel 1 echo nonzero > COM1", "A:",
                "cd \\NODROP"]
    for name in ["TYPED-AHEAD", "EXTENDED"]:
        # A clear screen first, so that only this run's prompt can be on it.
        autoexec += ["cls", mark(name, to_com1), "A:\\SERWAIT.COM", "A:\\RUMORAX.COM",
                     "if errorlevel 1 echo nonzero > COM1", mark(f"AFTER-{name}", to_com1),
                     "A:\\PROBE.COM > COM1"]
    autoexec += ["cd \\"]
    boot = boot_image(args, scratch, "console.img", autoexec, {"NODROP": {}})
    protected = blank_floppy(scratch, "protected.img", {"CHAIN.TXT": SAM, "RUMORAX.MSG": EARLIER})

    with Machine(scratch, boot, protected, second_read_only=True) as machine:
        at = machine.wait_for(b"==EJECT==")
        ejected = at is not None and machine.wait_for(ENQ, at) is not None and \
            "error" not in machine.command("eject", device="floppy1", force=True)
        if ejected:
            machine.com1.sendall(b"e")
        suite.check("empty drive: QEMU ejected B: in mid-boot (harness check)", ejected)
        wait_at_console(suite, machine, "TYPED-AHEAD", ["x", "f2", "y"], "a")
        wait_at_console(suite, machine, "EXTENDED", [], "f1")
        ended = machine.finish(args.hang_dir)
        output = machine.output()
    suite.check("video console: the boot ended by itself", ended)
    suite.check("video console: no \"Abort, Retry, Fail?\" on COM1", b"Abort" not in output)
    got = sections(output)
    suite.check("write-protected drive: report and exit code 0",
                got.get("PROTECTED") == report(b"Permission denied", places.createBulletin),
                repr(got.get("PROTECTED")))
    suite.check("write-protected drive: earlier bulletin left as it was",
                get_file(protected, "RUMORAX.MSG") == EARLIER)
    suite.check("empty drive: report and exit code 0",
                got.get("EMPTY") == report(b"Device I/O error", places.openDropFile),
                repr(got.get("EMPTY")))
    for name, what in [("TYPED-AHEAD", "a plain key"), ("EXTENDED", "an extended key")]:
        left = parse_probe(got.get(f"AFTER-{name}", b""))
        suite.check(f"key wait ended by {what}: nothing left for the board to read",
                    left.get("key") == b"no", repr(got.get(f"AFTER-{name}")))
        suite.check(f"key wait ended by {what}: exit code 0",
                    got.get(name, b"nonzero").strip(ENQ) == b"", repr(got.get(name)))


def wait_at_console(suite, machine, name, typed_ahead, key):
    """Types keys ahead, lets the door reach its wait, checks it waits, then sends one key."""
    at = machine.wait_for(f"=={name}==".encode())
    ready = at is not None and machine.wait_for(ENQ, at) is not None
    for typed in typed_ahead:
        machine.send_key(typed)
    deadline = time.monotonic() + STEP_SECONDS
    while ready and machine.keys_waiting() < len(typed_ahead) and time.monotonic() < deadline:
        time.sleep(0.05)
    in_buffer = ready and machine.keys_waiting() == len(typed_ahead)
    if ready:
        machine.com1.sendall(b"k")
    prompt = "Hit any key to return to system"
    screen = ""
    while ready and prompt not in screen and time.monotonic() < deadline:
        time.sleep(0.1)
        screen = machine.screen()
    what = f"key wait ({'keys typed ahead' if typed_ahead else 'nothing typed ahead'})"
    if typed_ahead:
        suite.check(f"{what}: the keys reached the keyboard buffer first (harness check)",
                    in_buffer)
    suite.check(f"{what}: report and prompt at the console",
                f"File not found in module RUMORAX  at address {places.openDropFile.decode()}\n\n"
                "Hit any key to return to system" in screen, " | ".join(line for line in screen.splitlines() if line))
    time.sleep(STILL_WAITING_SECONDS)
    marker = f"==AFTER-{name}==".encode()
    still = marker not in machine.output()[at or 0:] and prompt in machine.screen()
    suite.check(f"{what}: still waiting {STILL_WAITING_SECONDS} s later", still)
    machine.send_key(key)
    ended = machine.wait_for(marker, at or 0) is not None
    suite.check(f"{what}: one key sent ends it", ended)


if __name__ == "__main__":
    sys.exit(main())
