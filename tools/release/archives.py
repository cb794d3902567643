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
"""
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
    """Markdown without its markup: code spans, links and fences become text."""
    text = re.sub(r"\[([^\]]+)\]\([^)]*\)", r"\1", markdown)
    text = text.replace("`", "").replace("**", "")
    return "\n".join(l for l in text.splitlines() if not l.startswith("```"))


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
            out.append(line[:WIDTH])
        else:
            if not paragraph:
                bullet = False
            paragraph.append(line)
    flush()
    return out


def windows_text(parts, version):
    lines = [f"Rumorax Trash {version} for Windows", ""]
    lines += wrapped(plain(parts["Windows"].split("```sh")[0]))
    lines += ["", "THE DOOR ON WINDOWS", ""] + wrapped(plain(parts["The door on Windows"]))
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


def check_text(path, columns, most_lines):
    data = open(path, "rb").read()
    problems = []
    if not data.endswith(b"\r\n"):
        problems.append("does not end with CR LF")
    body = data[:-2].split(b"\r\n") if data.endswith(b"\r\n") else data.split(b"\r\n")
    if any(b"\n" in line or b"\r" in line for line in body):
        problems.append("has a line end other than CR LF")
    text = data.decode("cp437")
    for number, line in enumerate(text.split("\r\n")[:-1], 1):
        if len(line) > columns:
            problems.append(f"line {number} has {len(line)} columns: {line!r}")
    if most_lines and len(body) > most_lines:
        problems.append(f"{len(body)} lines, more than {most_lines}")
    for problem in problems:
        print(f"{path}: {problem}", file=sys.stderr)
    return not problems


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
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main()
