#!/usr/bin/env python3
"""How many of the project's .cpp sources an edit to a header recompiles.

    bench/header-reach.py BUILD_DIR engine/core/DspFlush.h [more headers...]

Reads ninja's recorded dependencies (`ninja -t deps`, so the build must be
complete) and counts, for each object that depends on the header, the
project sources it compiles: one for a plain source, every included source
for a unity batch. Prints the count against all project sources and the
share, and how many of them lie in ui/.
"""
import os
import re
import subprocess
import sys


def main():
    build, headers = sys.argv[1], sys.argv[2:]
    with open(os.path.join(build, "CMakeCache.txt")) as cache:
        root = next(l.split("=", 1)[1].strip() for l in cache if l.startswith("CMAKE_HOME_DIRECTORY:"))
    build = os.path.abspath(build)
    out = subprocess.run(["ninja", "-C", build, "-t", "deps"], capture_output=True, text=True, check=True).stdout
    # The deps log keeps objects the build no longer makes (batches renamed):
    # only the current graph's outputs count.
    graph = subprocess.run(["ninja", "-C", build, "-t", "targets", "all"], capture_output=True, text=True,
                           check=True).stdout
    outputs = {line.rsplit(": ", 1)[0] for line in graph.splitlines()}
    objects = []  # (sources, deps)
    current = None
    for line in out.splitlines():
        if line and not line.startswith(" "):
            current = [[], set()]
            if line.split(": #deps", 1)[0] in outputs:
                objects.append(current)
        elif line.strip() and current is not None:
            path = os.path.normpath(os.path.join(build, line.strip()))
            current[1].add(os.path.relpath(path, root))
    include = re.compile(r'^#include "([^"]+\.cpp)"')
    counted = []
    for obj in objects:
        cpps = [d for d in obj[1] if d.endswith(".cpp")]
        sources = []
        for c in cpps:
            full = os.path.join(root, c)
            if "-unity/" in c:
                with open(full) as f:
                    sources += [m.group(1) for m in map(include.match, f) if m]
            elif not c.startswith(".."):
                sources.append(c)
        obj[0] = sources
        counted.append(obj)
    every = {s for obj in counted for s in obj[0]}
    for header in headers:
        hit = {s for obj in counted if header in obj[1] for s in obj[0]}
        ui = sum(1 for s in hit if s.startswith("ui/"))
        print(f"{header}: {len(hit)} of {len(every)} sources ({100.0 * len(hit) / len(every):.2f} %), {ui} in ui/")


if __name__ == "__main__":
    main()
