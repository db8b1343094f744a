#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-2.0-or-later
"""debian/copyright says what the source says: every file the tree holds
(git's list) names its licence in an SPDX-License-Identifier line among its
first lines, or is one of the exceptions the Comment lists (each of which
still matches a file); and the licence a file names is the one its Files
stanza gives (the last stanza whose pattern matches, as the format reads it).

    copyright_claims.py <source folder>
"""
import fnmatch
import os
import re
import subprocess
import sys

SPDX_OF = {"GPL-2+": "GPL-2.0-or-later", "FSFAP": "FSFAP"}
HEAD_LINES = 5


def paragraphs(text):
    """The copyright file's stanzas as {field: value}, continuation lines kept."""
    stanzas = []
    for block in re.split(r"\n\s*\n", text.strip()):
        fields, name = {}, None
        for line in block.splitlines():
            if line[:1] in (" ", "\t") and name:
                fields[name] += "\n" + line
            else:
                name, _, value = line.partition(":")
                fields[name] = value.strip()
        stanzas.append(fields)
    return stanzas


def main():
    top = sys.argv[1]
    try:
        listed = subprocess.run(["git", "-C", top, "ls-files", "--cached", "--others", "--exclude-standard"],
                                check=True, capture_output=True, text=True).stdout.split("\n")
    except (OSError, subprocess.CalledProcessError):
        print("SKIP: the tree is not a git checkout")
        return 77
    files = [f for f in listed if f and os.path.isfile(os.path.join(top, f))]
    stanzas = paragraphs(open(os.path.join(top, "debian/copyright"), encoding="utf-8").read())
    comment = stanzas[0].get("Comment", "")
    exceptions = []
    # The list is in the Comment's first paragraph (up to a line " .").
    for line in comment.split("\n .\n")[0].splitlines():
        m = re.match(r"^\s+- [^:]+: (.+)$", line)
        if m:
            exceptions += m.group(1).split()
    if not exceptions:
        print("FAIL: the Comment of debian/copyright lists no exception")
        return 1
    file_stanzas = [(st["Files"].split(), st["License"].split("\n")[0].strip()) for st in stanzas if "Files" in st]

    faults = []
    for pattern in exceptions:
        if not any(fnmatch.fnmatchcase(f, pattern) for f in files):
            faults.append(f"the Comment names {pattern}, which no file of the tree matches")
    for path in files:
        licence = None
        for patterns, name in file_stanzas:
            if any(fnmatch.fnmatchcase(path, p) for p in patterns):
                licence = name
        excepted = any(fnmatch.fnmatchcase(path, p) for p in exceptions)
        try:
            with open(os.path.join(top, path), encoding="utf-8") as f:
                head = [next(f, "") for _ in range(HEAD_LINES)]
        except UnicodeDecodeError:
            head = []
        named = [m.group(1) for line in head for m in [re.search(r"SPDX-License-Identifier: ([\w.+-]+)", line)] if m]
        if licence is None:
            faults.append(f"{path}: no Files stanza matches it")
        elif named:
            if named[0] != SPDX_OF.get(licence):
                faults.append(f"{path}: says {named[0]}, debian/copyright gives {licence}")
        elif not excepted:
            faults.append(f"{path}: no SPDX-License-Identifier line in its first {HEAD_LINES} lines")
    for fault in faults:
        print(f"FAIL: {fault}")
    if faults:
        return 1
    print(f"PASS: {len(files)} files, {len(exceptions)} exceptions")
    return 0


if __name__ == "__main__":
    sys.exit(main())
