#!/usr/bin/env python3
"""Checks that no source file includes a header of a layer above its own.

The folders under src/ are the layers, bottom up: platform, text, registry,
run, vm, rexx, jni. A file may include headers of its own layer and of the
layers below it, written from src/ ("registry/registry.h"). Every quoted
include names a layer; system headers come in angle brackets.

    check_layers.py SRC_DIR

Prints one line per include that breaks the order and exits 1; exits 0
when there is none.
"""
import os
import re
import sys

LAYERS = ["platform", "text", "registry", "run", "vm", "rexx", "jni"]
RANK = {name: rank for rank, name in enumerate(LAYERS)}
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')
SOURCE = (".cpp", ".h")


def problems(src):
    """Yields a line for each include that is not of the file's layer or
    below, or that names no layer at all."""
    for folder, _, files in sorted(os.walk(src)):
        for name in sorted(files):
            if not name.endswith(SOURCE):
                continue
            path = os.path.join(folder, name)
            relative = os.path.relpath(path, src).replace(os.sep, "/")
            layer = relative.split("/")[0]
            if layer not in RANK:
                yield f"{relative}: not in a layer folder ({', '.join(LAYERS)})"
                continue
            with open(path, encoding="utf-8", errors="replace") as text:
                for number, line in enumerate(text, 1):
                    match = INCLUDE.match(line)
                    if not match:
                        continue
                    header = match.group(1)
                    target = header.split("/")[0] if "/" in header else None
                    if target not in RANK:
                        yield (f"{relative}:{number}: includes \"{header}\", "
                               "which names no layer")
                    elif RANK[target] > RANK[layer]:
                        yield (f"{relative}:{number}: includes \"{header}\" of "
                               f"layer {target}, above its own layer {layer}")


def main(argv):
    if len(argv) != 2 or not os.path.isdir(argv[1]):
        print(__doc__.strip(), file=sys.stderr)
        return 2
    found = list(problems(argv[1]))
    for line in found:
        print(line)
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
