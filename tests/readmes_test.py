#!/usr/bin/python3
"""Each folder's README.md lists exactly the files of its folder: every file git keeps there (and
in subfolders without a README of their own; CMakeLists.txt aside) is named in the first column
of one of its tables (or begins an item of a list), and every name there is a file. Brace lists (`screen.{h,cpp}`) and several
names in one cell (`a.h, b.h`) count for each name; a name ending in `/` stands for its folder,
and one with a `*` for the files it matches."""
import fnmatch
import os
import re
import subprocess
import sys

SOURCE = os.environ.get("MAZE_SOURCE_DIR", os.path.join(os.path.dirname(__file__), ".."))
# Folders whose README is a guide or a data note rather than a list of files.
NOT_LISTS = {".", "data/levels", "tests/svga/fixtures", "packaging"}


def tracked_files():
    out = subprocess.run(["git", "-C", SOURCE, "ls-files"], capture_output=True, text=True)
    if out.returncode != 0:
        return None
    return [line for line in out.stdout.splitlines() if os.path.exists(os.path.join(SOURCE, line))]


def expand(cell):
    names = []
    # Commas inside braces belong to the brace list, not between names.
    cell = re.sub(r"\{[^}]*\}", lambda m: m.group(0).replace(",", "\0"), cell.replace("`", ""))
    for word in re.split(r",\s*|\s+and\s+", cell.strip()):
        word = word.replace("\0", ",").strip()
        m = re.fullmatch(r"(.*)\{([^}]*)\}(.*)", word)
        if m:
            names += [m.group(1) + part + m.group(3) for part in m.group(2).split(",")]
        elif word:
            names.append(word)
    return names


def listed(readme):
    names = set()
    with open(readme) as f:
        for line in f:
            # A list item that begins with the names it is about: "- `a.h`, `a.cpp`: ...".
            item = re.match(r"^[-*] ((?:`[^`]+`(?:,? (?:and )?)?)+):", line)
            if item:
                names.update(expand(item.group(1)))
            if not line.startswith("|") or re.match(r"^\|[-| :]+\|$", line.strip()):
                continue
            first = line.split("|")[1]
            names.update(expand(first))
    return names


def main():
    files = tracked_files()
    if files is None:
        print("skipped: not a git checkout")
        return 77
    readme_dirs = sorted(os.path.dirname(f) or "." for f in files if os.path.basename(f) == "README.md")
    faults = []
    for folder in readme_dirs:
        if folder in NOT_LISTS:
            continue
        # The files of the folder and of its subfolders that have no README of their own.
        own = []
        for f in files:
            rel = os.path.relpath(f, folder) if folder != "." else f
            # Every folder's build file is its own business.
            if rel.startswith("..") or os.path.basename(f) in ("README.md", "CMakeLists.txt"):
                continue
            owner = os.path.dirname(f)
            while owner != folder and owner not in readme_dirs and owner:
                owner = os.path.dirname(owner)
            if owner == folder:
                own.append(rel)
        names = listed(os.path.join(SOURCE, folder, "README.md"))
        folders = [n for n in names if n.endswith("/")]
        patterns = [n for n in names if "*" in n]
        for rel in own:
            if (rel not in names and not any(rel.startswith(d) for d in folders) and
                    not any(fnmatch.fnmatch(rel, p) for p in patterns)):
                faults.append("%s/README.md does not list %s" % (folder, rel))
        for name in sorted(names):
            if re.fullmatch(r"[\w./-]+\.\w+|[\w-]+/", name) and not os.path.exists(
                    os.path.join(SOURCE, folder, name)) and name not in ("file", "name"):
                faults.append("%s/README.md lists %s, which is not there" % (folder, name))
    for fault in faults:
        print("FAILED: " + fault)
    print("%d folder READMEs, %d faults" % (len(readme_dirs) - len(NOT_LISTS & set(readme_dirs)), len(faults)))
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
