#!/usr/bin/env python3
"""Writes the fitted curves of the Vector filter kernels from vector-filter-curves.txt.

    generate.py --out DIR    write VectorFilterCurves.cpp into DIR
    generate.py --check DIR  compare it byte for byte with the file in DIR (exit 1 on a difference)

Standard library only. See ../README.md for the data format.
"""

import pathlib
import sys

HERE = pathlib.Path(__file__).resolve().parent
sys.dont_write_bytecode = True  # no cache files in the source tree
sys.path.insert(0, str(HERE.parent))
import generated_files  # noqa: E402  (tools/generated_files.py)

DATA = HERE / "vector-filter-curves.txt"
CURVES = "VectorFilterCurves.cpp"
# section keyword -> (first number, section count, rows per section, values per row)
SECTIONS = {
    "state-group": (0, 6, 4, 2),
    "circuit-variant": (0, 3, 7, 6),
    "ladder-poles": (1, 4, 4, 3),
}
CIRCUIT_KNOTS = 7
LADDER_NAMES = {1: "1 pole", 2: "2 poles", 3: "3 poles", 4: "4 poles"}


def fail(number, message):
    sys.exit(f"{DATA.name}: line {number}: {message}")


def read():
    sections = {key: [] for key in SECTIONS}
    knots = None
    rows = None
    for number, line in enumerate(DATA.read_text(encoding="utf-8").splitlines(), start=1):
        if not line or line.startswith("#"):
            continue
        key, *cells = line.split("\t")
        if key in SECTIONS:
            first, count, _, _ = SECTIONS[key]
            if cells != [str(first + len(sections[key]))] or len(sections[key]) == count:
                fail(number, f"{key} {first + len(sections[key])} expected ({count} sections from {first})")
            rows = []
            sections[key].append(rows)
        elif key == "circuit-knots":
            if knots is not None or len(cells) != CIRCUIT_KNOTS or not all(map(generated_files.is_decimal, cells)):
                fail(number, f"one circuit-knots line with {CIRCUIT_KNOTS} decimals")
            knots = cells
            rows = None
        elif rows is not None and all(map(generated_files.is_decimal, [key] + cells)):
            rows.append([key] + cells)
        else:
            fail(number, f"unexpected line {key!r}")
    for key, (first, count, row_count, width) in SECTIONS.items():
        if len(sections[key]) != count or any(
                len(s) != row_count or any(len(r) != width for r in s) for s in sections[key]):
            sys.exit(f"{DATA.name}: {count} {key} sections of {row_count} rows of {width} numbers expected")
    if knots is None:
        sys.exit(f"{DATA.name}: the circuit-knots line is missing")
    return sections, knots


def nested(sections, label, suffix):
    out = []
    for index, rows in enumerate(sections):
        out.append(f"    {{{{ // {label(index)}")
        out += ["        {{ " + ", ".join(v + suffix for v in row) + " }}," for row in rows]
        out.append("    }},")
    return out


def curves_source(sections, knots):
    out = [
        "// The fitted curves of the Vector state, circuit and ladder kernels. Generated",
        "// by tools/vector-filter-curves/generate.py from vector-filter-curves.txt.",
        '#include "engine/filters/VectorCircuitFilter.h"',
        '#include "engine/filters/VectorLadderFilter.h"',
        '#include "engine/filters/VectorStateFilter.h"',
        "",
        "namespace tembra",
        "{",
        "const std::array<std::array<std::array<float, 2>, 4>, 6> VectorStateFilter::curves_ {{",
    ]
    out += nested(sections["state-group"], lambda i: f"group {i}", "f")
    out += [
        "}};",
        "",
        "const std::array<double, VectorCircuitFilter::numKnots> VectorCircuitFilter::resonanceKnots_ {",
        "    { " + ", ".join(knots) + " }",
        "};",
        "",
        "// Fitted coefficients c0..c5 per variant and resonance knot.",
        "const std::array<std::array<std::array<double, 6>, VectorCircuitFilter::numKnots>, VectorCircuitFilter::numVariants>",
        "    VectorCircuitFilter::coefficients_ {{",
    ]
    out += nested(sections["circuit-variant"], lambda i: f"variant {i}", "")
    out += ["}};", "", "const std::array<std::array<std::array<double, 3>, 4>, 4> VectorLadderFilter::curves_ {{"]
    out += nested(sections["ladder-poles"], lambda i: LADDER_NAMES[i + 1], "")
    out += ["}};", "} // namespace tembra"]
    return "\n".join(out) + "\n"


def make_files():
    return {CURVES: curves_source(*read())}


if __name__ == "__main__":
    sys.exit(generated_files.run(__doc__, DATA.name, make_files))
