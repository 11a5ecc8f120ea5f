#!/usr/bin/env python3
"""Writes the home scene target table from home-scene-targets.tsv.

    generate.py --out DIR    write HomeSceneTargets.cpp into DIR
    generate.py --check DIR  compare it byte for byte with the file in DIR (exit 1 on a difference)

Standard library only. See ../README.md for the data format.
"""

import pathlib
import sys

HERE = pathlib.Path(__file__).resolve().parent
sys.dont_write_bytecode = True  # no cache files in the source tree
sys.path.insert(0, str(HERE.parent))
import generated_files  # noqa: E402  (tools/generated_files.py)

DATA = HERE / "home-scene-targets.tsv"
TABLE = "HomeSceneTargets.cpp"
TARGET_COUNT = 59  # homeSceneTargetCount
LAWS = {"linear": "false", "log": "true"}


def fail(number, message):
    sys.exit(f"{DATA.name}: line {number}: {message}")


def read():
    rows = []
    for number, line in enumerate(DATA.read_text(encoding="utf-8").splitlines(), start=1):
        if not line or line.startswith("#"):
            continue
        cells = line.split("\t")
        if len(cells) != 6:
            fail(number, f"{len(cells)} columns, 6 expected")
        label, parameter_id, unit, minimum, maximum, law = cells
        if not label or '"' in label or "\\" in label:
            fail(number, "a label without quotes or backslashes")
        if parameter_id != "-" and not parameter_id.isidentifier():
            fail(number, f"bad parameter ID {parameter_id!r}")
        if '"' in unit or "\\" in unit or not unit:
            fail(number, "a unit ('-' for none) without quotes or backslashes")
        if not generated_files.is_decimal(minimum) or not generated_files.is_decimal(maximum):
            fail(number, "minimum and maximum are decimals with a point")
        if float(minimum) >= float(maximum) or law not in LAWS or (law == "log" and float(minimum) <= 0.0):
            fail(number, "minimum below maximum, law linear or log (log needs a positive range)")
        rows.append((label, "" if parameter_id == "-" else parameter_id, "" if unit == "-" else unit, minimum, maximum,
                     LAWS[law]))
    if len(rows) != TARGET_COUNT:
        sys.exit(f"{DATA.name}: {TARGET_COUNT} targets expected, {len(rows)} given")
    return rows


def table_source(rows):
    out = [
        "// The home scene targets in stored order (a scene stores the index). Generated",
        "// by tools/home-scene-targets/generate.py from home-scene-targets.tsv.",
        '#include "engine/modulation/HomeScene.h"',
        "",
        "namespace tembra",
        "{",
        "// Label, parameter ID, unit, range in the scene's unit, logarithmic.",
        "constexpr std::array<HomeSceneTarget, homeSceneTargetCount> homeSceneTargets {{",
    ]
    for index, (label, parameter_id, unit, minimum, maximum, log) in enumerate(rows):
        out.append(f'    {{"{label}", "{parameter_id}", "{unit}", {minimum}f, {maximum}f, {log}}}, // {index}')
    out += ["}};", "} // namespace tembra"]
    return "\n".join(out) + "\n"


def make_files():
    return {TABLE: table_source(read())}


if __name__ == "__main__":
    sys.exit(generated_files.run(__doc__, DATA.name, make_files))
