#!/usr/bin/env python3
"""Finds includes that go up: a file under src/ that includes a header of a folder listed after its own
in the layer table of docs/architecture.md.

    python3 scripts/check_layers.py

The table lists the folders lowest first, in the order src/CMakeLists.txt builds them; a folder may use
the ones before it, never one after it. A folder that one library builds may be split into rooms: the
rows of its subfolders that src/CMakeLists.txt does not build, right after the folder's own row, lowest
first, held to the same order among themselves. A file belongs to the longest folder of the table its
path begins with; an include names a folder the same way (a header beside the file is the file's own
folder). A file in a folder the table does not list, a table that names the folders in another order
than src/CMakeLists.txt, or a room's row away from its folder's, is reported too, so that a new folder
adds its row.

It also finds a class whose members are defined in more than one folder of the table (its out-of-line
definitions, `Class::member(` at the start of a line): a member defined in a lower folder than the rest
of its class is where the include check cannot see what it reaches of the class's own folder (what a lower
folder needs done there is a function of its own that the class calls). Classes are told apart by their
own name, without their namespaces.

Prints each fault and exits 1 when there is one.
"""
import os
import re
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SOURCES = (".h", ".hpp", ".cpp", ".cc")
INCLUDE = re.compile(r'^[ \t]*#[ \t]*include[ \t]*"([^"]+)"', re.M)
# An out-of-line member definition: a line that begins at the margin with a declaration (not a statement,
# directive or comment) and names Class::member( on that line; the class is the name before the last "::".
MEMBER_DEFINITION = re.compile(
    r'^(?![ \t#/*])(?!(?:return|using|namespace|static_assert|template|friend|case)\b)'
    r'[^;{}()=\n]*?\b(?:\w+::)*?(\w+)::(?:~?\w+|operator\W+?)\s*\(', re.M)


def table_folders():
    """The folders of the layer table, lowest first, without the "src/" and the trailing "/"."""
    with open(os.path.join(ROOT, "docs", "architecture.md"), encoding="utf-8") as f:
        text = f.read()
    section = re.search(r'^## Layers\n(.*?)^## ', text, re.M | re.S)
    if not section:
        sys.exit("docs/architecture.md has no \"## Layers\" section")
    folders = []
    for line in section.group(1).splitlines():
        if not line.startswith("| `src/"):
            continue
        first_cell = line.split("|")[1]
        folders += [name.strip("/") for name in re.findall(r'`src/([^`]+)`', first_cell)]
    return folders


def build_order():
    """The folders in the order of src/CMakeLists.txt's tolvarine_add_folders."""
    with open(os.path.join(ROOT, "src", "CMakeLists.txt"), encoding="utf-8") as f:
        text = f.read()
    listed = re.search(r'tolvarine_add_folders\((.*?)\)', text, re.S)
    return listed.group(1).split() if listed else []


def folder_of(path, folders):
    """The longest table folder `path` (relative to src/) lies in, or None."""
    best = None
    for folder in folders:
        if path.startswith(folder + "/") and (best is None or len(folder) > len(best)):
            best = folder
    return best


def rooms_of_table(folders, built):
    """Each room of the table (a row inside a built folder that is not built itself) with its folder."""
    return {folder: folder_of(folder, built) for folder in folders
            if folder not in built and folder_of(folder, built) is not None}


def main():
    folders = table_folders()
    rank = {folder: i for i, folder in enumerate(folders)}
    built = build_order()
    rooms = rooms_of_table(folders, built)
    faults = []
    built_rows = [folder for folder in folders if folder not in rooms]
    if built != built_rows:
        faults.append("the layer table of docs/architecture.md lists " + " ".join(built_rows) +
                      "; src/CMakeLists.txt builds " + " ".join(built))
    for before, room in zip([None] + folders, folders):
        # A room's row sits in its folder's place in the order, so it follows that row or a sibling's.
        if room in rooms and before != rooms[room] and rooms.get(before) != rooms[room]:
            faults.append(f"the layer table's row of the room {room} does not follow {rooms[room]}'s")
    src = os.path.join(ROOT, "src")
    # Each class's folders of the table where its members are defined, with one file of each.
    member_folders = {}
    for directory, subdirectories, files in os.walk(src):
        subdirectories.sort()
        for name in sorted(files):
            if not name.endswith(SOURCES):
                continue
            path = os.path.relpath(os.path.join(directory, name), src)
            own = folder_of(path, folders)
            if own is None:
                faults.append(f"src/{path}: its folder has no row in the layer table")
                continue
            with open(os.path.join(directory, name), encoding="utf-8", errors="replace") as f:
                text = f.read()
            for defined in MEMBER_DEFINITION.findall(text):
                member_folders.setdefault(defined, {}).setdefault(own, path)
            for included in INCLUDE.findall(text):
                if os.path.exists(os.path.join(directory, included)):
                    continue  # beside the file: its own folder
                used = folder_of(included, folders)
                if used is not None and rank[used] > rank[own]:
                    faults.append(f"src/{path} includes \"{included}\": {used} is above {own}")
    for name, places in sorted(member_folders.items()):
        if len(places) > 1:
            where = ", ".join(f"{folder} (src/{path})"
                              for folder, path in sorted(places.items(), key=lambda p: rank[p[0]]))
            faults.append(f"the members of {name} are defined in more than one folder: {where}")
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
