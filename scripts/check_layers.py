#!/usr/bin/env python3
"""Fails when a source file includes a folder above its own.

The order of the folders is the list under "How the code is laid out" in the
README, top to bottom: a folder may include itself and the folders below it.
Tests, benchmarks and fuzz targets sit outside the list and may include any.
"""
import pathlib
import re
import sys

root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else ".").resolve()
readme = (root / "README.md").read_text(encoding="utf-8")
section = re.search(r"^## How the code is laid out\n(.*?)(?=^## |\Z)", readme, re.S | re.M)
if not section:
    sys.exit("README.md has no 'How the code is laid out' section")
layers = re.findall(r"^- `([a-z/]+?)/?`", section.group(1), re.M)
if not layers:
    sys.exit("the layout section lists no folders")
rank = {name: i for i, name in enumerate(layers)}  # 0 is the top


def layer_of(path):
    """The listed folder a path (relative to the root) belongs to, or None."""
    parts = pathlib.PurePosixPath(path).parts
    for n in (2, 1):
        key = "/".join(parts[:n])
        if len(parts) > n - 1 and key in rank:
            return key
    return None


include = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)
faults = []
for layer in layers:
    folder = root / layer
    for source in sorted(folder.rglob("*")):
        if source.suffix not in (".h", ".cpp", ".c", ".inc", ".in"):
            continue
        rel = source.relative_to(root).as_posix()
        if layer_of(rel) != layer:
            continue  # a listed sub-folder of this one checks itself
        for target in include.findall(source.read_text(encoding="utf-8", errors="replace")):
            if "/" not in target:
                continue  # a file next to the source, or a generated one
            used = layer_of(target)
            if used is None:
                if (root / target.split("/")[0]).is_dir():
                    faults.append(f"{rel}: includes {target}, which is in no listed folder")
                continue
            if rank[used] < rank[layer]:
                faults.append(f"{rel}: includes {target} from {used}/, which is above {layer}/")

for fault in faults:
    print(fault)
if faults:
    sys.exit(1)
print(f"{len(layers)} folders, no include reaches upwards")
