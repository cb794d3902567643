#!/usr/bin/env python3
"""The sysop's archives: their texts, made from the README, and reproducible ZIP files.

A ZIP holds its members in the order given, each with the same fixed time (the commit's, from
SOURCE_DATE_EPOCH) and the same permissions, so the same inputs give the same bytes. README.TXT
(Windows) and RUMORAX.DOC (DOS) are the README's own parts for that system, so each fact has
one home: the README's markup is taken out, paragraphs are wrapped at 79 columns, lines end in
CR LF, and the DOC is CP437.
Usage: archives.py zip OUT.zip NAME=FILE...
       archives.py text windows|dos README.md VERSION OUT
       archives.py diz VERSION OUT
       archives.py check-text FILE COLUMNS LINES   (LINES 0: any number)
       archives.py check-zip ZIP VERSION win|dos
"""
import pathlib
import re
import sys
import textwrap
import time
import zipfile

WIDTH = 79


def sections(readme):
    """The README as {heading: body}, every level of heading."""
    parts, heading = {}, None
    for line in readme.splitlines():
        m = re.match(r"^#+ (.*)$", line)
        if m:
            heading = m.group(1)
            parts[heading] = []
        elif heading is not None:
            parts[heading].append(line)
    return {k: "\n".join(v).strip("\n") for k, v in parts.items()}


def plain(markdown):
    """Markdown without its markup: code spans and links become text; a fenced block's lines
    are kept as they are, indented by four, so that they are not refilled."""
    out, fence = [], None
    for line in markdown.splitlines():
        m = re.match(r"^(\s*)```", line)
        if m:
            fence = None if fence is not None else len(m.group(1))
            continue
        if fence is not None:
            out.append("    " + line[fence:] if line.strip() else "")
            continue
        line = re.sub(r"\[([^\]]+)\]\([^)]*\)", r"\1", line)
        out.append(line.replace("`", "").replace("**", ""))
    return "\n".join(out)


def wrapped(block):
    """Paragraphs and bullets refilled to WIDTH; indented code lines are kept as they are."""
    out, paragraph, bullet = [], [], False

    def flush():
        nonlocal paragraph
        if paragraph:
            text = " ".join(w.strip() for w in paragraph)
            first, rest = ("- ", "  ") if bullet else ("", "")
            if bullet:
                text = text[2:]
            out.extend(textwrap.wrap(text, WIDTH, initial_indent=first, subsequent_indent=rest,
                                     break_on_hyphens=False, break_long_words=True))
        paragraph = []

    for line in block.splitlines():
        if not line.strip():
            flush()
            out.append("")
        elif line.startswith("- "):
            flush()
            bullet = True
            paragraph = [line]
        elif line.startswith("    ") and not paragraph:
            out.append(line)  # a command is never cut: the text's check holds it to its width
        else:
            if not paragraph:
                bullet = False
            paragraph.append(line)
    flush()
    return out


def windows_text(parts, version):
    lines = [f"Rumorax Trash {version} for Windows", ""]
    lines += wrapped(plain(parts["Windows"].split("```sh")[0]))
    lines += ["", "WHEN IT FAILS", ""] + wrapped(plain(parts["When it fails"]))
    lines += ["", "BOARD BY BOARD", ""]
    for board in ("WWIV 5", "Synchronet", "Mystic", "Talisman"):
        body = parts[board]
        windows = body[body.index("- Windows:"):]
        lines += [board.upper(), ""] + [l for l in wrapped(plain(windows))] + [""]
    return lines


def dos_text(parts, version):
    lines = [f"Rumorax Trash {version} for DOS", ""]
    install = parts["DOS"]
    lines += wrapped(plain(install.split("```sh")[0]))
    lines += ["", "THE DOOR ON DOS", ""] + wrapped(plain(parts["The door on DOS"]))
    return lines


def write_text(lines, path, encoding):
    lines = [l for i, l in enumerate(lines) if l or (i > 0 and lines[i - 1])]
    while lines and not lines[-1]:
        lines.pop()
    data = "".join(line.rstrip() + "\r\n" for line in lines)
    with open(path, "wb") as out:
        out.write(data.encode(encoding))


def diz(version):
    return [f"Rumorax Trash v{version}", "A gossip-weekly front page door:",
            "one scandal headline about the caller,", "drawn in CP437 with WWIV colours.",
            "For WWIV, Synchronet, Mystic and",
            "Talisman (CHAIN.TXT; DOOR.SYS, DOOR32.SYS",
            "and DORINFO through its launcher).", "Free software, MIT licence."]


def make_zip(out, members):
    epoch = int(__import__("os").environ.get("SOURCE_DATE_EPOCH", "315532800"))
    stamp = time.gmtime(max(epoch, 315532800))[:6]  # ZIP times start in 1980
    with zipfile.ZipFile(out, "w") as archive:
        for member in members:
            name, path = member.split("=", 1)
            info = zipfile.ZipInfo(name, stamp)
            info.compress_type = zipfile.ZIP_DEFLATED
            info.create_system = 0  # MS-DOS: no Unix owner or mode inside
            info.external_attr = 0x20  # the archive bit alone
            with open(path, "rb") as source:
                archive.writestr(info, source.read(), compresslevel=9)


# What each archive holds, in its order, and the limits of its texts: (columns, lines; 0 any).
# README.TXT's prose is filled to 79 columns too, but its commands are kept whole however long,
# since Windows has no 80-column screen to keep to.
TEXT_LIMITS = {"FILE_ID.DIZ": (45, 10), "README.TXT": (None, 0), "RUMORAX.DOC": (79, 0),
               "LICENSE.TXT": (79, 0)}
MEMBERS = {"win": ["FILE_ID.DIZ", "README.TXT", "LICENSE.TXT", "rumorax.exe", "rumorax-node.exe"],
           "dos": ["FILE_ID.DIZ", "RUMORAX.DOC", "LICENSE.TXT", "RUMORAX.COM"]}


def text_problems(data, columns, most_lines):
    """What keeps a text from being read as DOS and Windows readers do: CP437 (so no UTF-8
    sequence and no control character but CR LF), every line ended by CR LF, within its
    columns and, when most_lines is set, its number of lines."""
    problems = []
    if not data.endswith(b"\r\n"):
        problems.append("does not end with CR LF")
    body = data[:-2].split(b"\r\n") if data.endswith(b"\r\n") else data.split(b"\r\n")
    if any(b"\n" in line or b"\r" in line for line in body):
        problems.append("has a line end other than CR LF")
    if any(byte >= 0x80 for byte in data):
        try:
            data.decode("utf-8")
            problems.append("is UTF-8, not CP437")
        except UnicodeDecodeError:
            pass
    controls = sorted({byte for byte in data if (byte < 0x20 and byte not in b"\r\n") or byte == 0x7F})
    if controls:
        problems.append("has control characters " + " ".join(f"{b:02X}h" for b in controls))
    for number, line in enumerate(body, 1):
        if columns is not None and len(line) > columns:
            problems.append(f"line {number} has {len(line)} columns: {line.decode('cp437')!r}")
    if most_lines and len(body) > most_lines:
        problems.append(f"{len(body)} lines, more than {most_lines}")
    return problems


def check_text(path, columns, most_lines):
    problems = text_problems(pathlib.Path(path).read_bytes(), columns, most_lines)
    for problem in problems:
        print(f"{path}: {problem}", file=sys.stderr)
    return not problems


def zip_problems(path, version, kind, dos_launcher=False):
    """An archive's members, exactly and in order, and each text within its limits; the
    FILE_ID.DIZ's first line the name and version; 8.3 upper-case names in the DOS one."""
    expected = MEMBERS[kind] + (["RUMNODE.COM"] if kind == "dos" and dos_launcher else [])
    problems = []
    with zipfile.ZipFile(path) as archive:
        names = archive.namelist()
        if names != expected:
            problems.append(f"holds {names}, not {expected}")
        for name in names:
            if kind == "dos" and not re.fullmatch(r"[A-Z0-9_]{1,8}(\.[A-Z0-9_]{1,3})?", name):
                problems.append(f"{name} is not an 8.3 name")
            if name in TEXT_LIMITS:
                data = archive.read(name)
                problems += [f"{name} {p}" for p in text_problems(data, *TEXT_LIMITS[name])]
                if name == "FILE_ID.DIZ" and not data.startswith(
                        f"Rumorax Trash v{version}\r\n".encode()):
                    problems.append(f"FILE_ID.DIZ's first line is not the name and version")
    return problems


def main():
    verb = sys.argv[1]
    if verb == "zip":
        make_zip(sys.argv[2], sys.argv[3:])
    elif verb == "text":
        system, readme, version, out = sys.argv[2:6]
        parts = sections(open(readme, encoding="utf-8").read())
        make = windows_text if system == "windows" else dos_text
        write_text(make(parts, version), out, "cp437")
    elif verb == "diz":
        write_text(diz(sys.argv[2]), sys.argv[3], "cp437")
    elif verb == "check-text":
        sys.exit(0 if check_text(sys.argv[2], int(sys.argv[3]), int(sys.argv[4])) else 1)
    elif verb == "check-zip":
        path, version, kind = sys.argv[2:5]
        problems = zip_problems(path, version, kind, dos_launcher="--dos-launcher" in sys.argv[5:])
        for problem in problems:
            print(f"{path}: {problem}", file=sys.stderr)
        sys.exit(1 if problems else 0)
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main()
