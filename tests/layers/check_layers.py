#!/usr/bin/env python3
"""Holds src/ to its layers: every project include points down (or sideways where allowed), every
source lives in a library's folder, and no file grows past MAX_LINES lines. Prints each offence and exits 1
when there is one."""
import pathlib
import re
import sys

# What each folder of src/ may include of the project's other folders.
ALLOWED = {
    "app": {"windows", "ui", "tree", "history", "db", "update", "schema", "text"},
    "windows": {"ui", "tree", "history", "db", "update", "schema", "text"},
    "ui": {"db", "text"},
    "tree": {"db", "schema", "text"},
    "history": {"db", "schema", "text"},
    "update": {"text"},
    "db": {"text"},
    "schema": set(),
    "text": set(),
}
# A file longer than this holds more than one job.
MAX_LINES = 600
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"/]+)/[^"]+"', re.M)


def main(src: pathlib.Path) -> int:
    faults = []
    folders = sorted(p.name for p in src.iterdir() if p.is_dir())
    for folder in folders:
        if folder not in ALLOWED:
            faults.append(f"src/{folder}/: a folder the layer map does not know")
    for path in sorted(src.rglob("*")):
        if not path.is_file():
            continue
        lines = path.read_bytes().count(b"\n")
        if lines > MAX_LINES:
            faults.append(f"src/{path.relative_to(src)}: {lines} lines, over {MAX_LINES}")
        if path.suffix not in (".cpp", ".h"):
            continue
        rel = path.relative_to(src)
        if len(rel.parts) < 2:
            faults.append(f"src/{rel}: a source at the root of src/")
            continue
        layer = rel.parts[0]
        text = path.read_text(encoding="utf-8")
        for target in INCLUDE.findall(text):
            if target != layer and target not in ALLOWED.get(layer, set()):
                faults.append(f"src/{rel}: {layer} includes {target}")
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(pathlib.Path(sys.argv[1])))
