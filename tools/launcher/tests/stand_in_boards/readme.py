"""The board set-ups as README.md gives them to sysops: the command line in the table of
"Setting it up on your board", and a fenced block of a board's own part there (Talisman's
script, ENiGMA½'s menu entry). The stand-ins run these, with the installed launcher's path
replaced by the build tree's, so the README is the one home of each set-up and these tests
are what checks it. Anything not found is README.md's mistake, said as such (NotInReadme).
"""
import os
import re

README = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "..",
                      "README.md")
SECTION = "## Setting it up on your board"
INSTALLED = "/usr/bin/rumorax-node"  # the launcher's path in the README's command lines


class NotInReadme(Exception):
    pass


def _text(path):
    with open(path, encoding="utf-8") as f:
        return f.read()


def _section(text):
    """The lines of the set-up section, up to the next `## ` heading."""
    lines = text.splitlines()
    if SECTION not in lines:
        raise NotInReadme(f'README.md has no "{SECTION[3:]}" section')
    start = lines.index(SECTION) + 1
    end = next((i for i in range(start, len(lines)) if lines[i].startswith("## ")), len(lines))
    return lines[start:end]


def command_line(board, path=README):
    """The command line of `board`'s row in the set-up table (its first code span)."""
    for line in _section(_text(path)):
        cells = [cell.strip() for cell in line.strip().strip("|").split("|")]
        if line.startswith("|") and len(cells) >= 2 and cells[0] == board:
            found = re.search(r"`([^`]+)`", cells[1])
            if found is None:
                raise NotInReadme(f"README.md's set-up table: {board}'s row has no `command`")
            return found[1]
    raise NotInReadme(f"README.md's set-up table has no row for {board}")


def block(board, language, path=README):
    """The first ```language block in `board`'s part (### board) of the set-up section."""
    lines, heading = _section(_text(path)), f"### {board}"
    if heading not in lines:
        raise NotInReadme(f'README.md has no part "{heading}" under "{SECTION[3:]}"')
    start = lines.index(heading) + 1
    body, inside = [], False
    for line in lines[start:]:
        if line.startswith("### "):
            break
        fence = line.strip()
        if not inside and fence == f"```{language}":
            inside, indent = True, len(line) - len(line.lstrip())
        elif inside and fence == "```":
            return "\n".join(body) + "\n"
        elif inside:
            body.append(line[indent:])
    raise NotInReadme(f"README.md's part {heading} has no ```{language} block")


def launched(command, launcher):
    """A README command line with the build tree's launcher in the installed one's place."""
    if not command.startswith(INSTALLED + " ") and f" {INSTALLED} " not in command:
        raise NotInReadme(f"README.md's command line does not start {INSTALLED}: {command}")
    return command.replace(INSTALLED, launcher)


def without_pause(command):
    """The same command line without the launcher's --pause: the set-ups the tests hold it to."""
    words = command.split(" ")
    if "--pause" not in words:
        raise NotInReadme(f"README.md's command line has no --pause: {command}")
    return " ".join(word for word in words if word != "--pause")
