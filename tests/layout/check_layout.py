#!/usr/bin/env python3
"""Holds the library's sources to its layout: the stages in their folders, each including only
its own headers and those of the stages before it, no circle of includes, no file past 900 lines.

    check_layout.py <checkout>

Prints one line per breach and exits 1 when there is any."""
import os
import re
import sys

# The stages in the order they build on each other, with the installed header of each.
STAGES = ["diagnostics", "reader", "model", "sql"]
PUBLIC_HEADERS = {"Diagnostics.h": "diagnostics", "XmlReader.h": "reader",
                  "StructBuilder.h": "model", "SqlGenerator.h": "sql",
                  "SqlUpgrade.h": "sql"}
MAX_LINES = 900
INCLUDE = re.compile(r'^\s*#\s*include\s*[<"]([^">]+)[">]', re.M)


def stage_of(relative):
    """The stage of a library file given relative to Common/CodeGen, or None."""
    head, _, rest = relative.partition("/")
    if rest:
        return head if head in STAGES else None
    return PUBLIC_HEADERS.get(relative)


def library_path(include, including, library):
    """The file an include names, relative to Common/CodeGen, or None outside the library."""
    for candidate in (include[len("CodeGen/"):] if include.startswith("CodeGen/") else None,
                      include,
                      os.path.join(os.path.dirname(including), include)):
        if candidate and os.path.isfile(os.path.join(library, candidate)):
            return os.path.normpath(candidate)
    return None


def main():
    root = sys.argv[1]
    library = os.path.join(root, "Common", "CodeGen")
    breaches = []
    files = []
    for folder, _, names in os.walk(library):
        for name in names:
            if name.endswith((".cpp", ".h")):
                files.append(os.path.relpath(os.path.join(folder, name), library))
    files.sort()
    includes = {}
    for relative in files:
        with open(os.path.join(library, relative), encoding="utf-8") as f:
            text = f.read()
        lines = text.count("\n")
        if lines > MAX_LINES:
            breaches.append(f"Common/CodeGen/{relative}: {lines} lines, more than {MAX_LINES}")
        stage = stage_of(relative)
        if stage is None:
            breaches.append(f"Common/CodeGen/{relative}: in no stage folder ({', '.join(STAGES)})")
            continue
        includes[relative] = []
        for include in INCLUDE.findall(text):
            target = library_path(include, relative, library)
            if target is None:
                continue
            includes[relative].append(target)
            target_stage = stage_of(target)
            if target_stage and STAGES.index(target_stage) > STAGES.index(stage):
                breaches.append(f"Common/CodeGen/{relative} ({stage}) includes {include} "
                                f"({target_stage}), a later stage")
    # A circle of includes, found by a depth-first walk.
    state = {}

    def visit(node, path):
        state[node] = "open"
        for target in includes.get(node, []):
            if state.get(target) == "open":
                circle = path[path.index(target):] + [target]
                breaches.append("includes in a circle: " + " -> ".join(circle))
            elif target not in state:
                visit(target, path + [target])
        state[node] = "done"

    for node in sorted(includes):
        if node not in state:
            visit(node, [node])
    for breach in breaches:
        print(breach)
    if not files:
        print(f"no sources under {library}")
        return 1
    return 1 if breaches else 0


if __name__ == "__main__":
    sys.exit(main())
