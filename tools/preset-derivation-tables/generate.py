#!/usr/bin/env python3
"""Writes the tables of the derived sound settings from preset-derivation-tables.txt.

    generate.py --out DIR    write PresetDerivationTables.cpp into DIR
    generate.py --check DIR  compare it byte for byte with the file in DIR (exit 1 on a difference)

Standard library only. See ../README.md for the data format.
"""

import pathlib
import sys

HERE = pathlib.Path(__file__).resolve().parent
sys.dont_write_bytecode = True  # no cache files in the source tree
sys.path.insert(0, str(HERE.parent))
import generated_files  # noqa: E402  (tools/generated_files.py)

DATA = HERE / "preset-derivation-tables.txt"
TABLE = "PresetDerivationTables.cpp"
COUNTS = {"gesture": 11, "proposal": 8, "family": 20, "recipe": 13, "third": 4, "layer": 6}
COLUMNS = {"gesture": 4, "proposal": 8, "family": 4, "recipe": (5, 8), "third": 3, "layer": 2}
CONDITIONS = {"-": "never", "bass": "bass", "padLike": "padLike", "brightCutoff": "brightCutoff"}
BOOLS = {"true": "true", "false": "false"}


def fail(number, message):
    sys.exit(f"{DATA.name}: line {number}: {message}")


def number(text, where):
    """A plain number as a C++ float literal."""
    body = text[1:] if text.startswith("-") else text
    whole, dot, fraction = body.partition(".")
    if not whole.isdigit() or (dot and not fraction.isdigit()):
        fail(where, f"{text!r} is not a number")
    return f"{text}f" if dot else f"{text}.0f"


def linear(text, where):
    """'<k>a+<c>' or a plain number c as {k, c}."""
    if "a" in text:
        slope, plus, offset = text.partition("a+")
        if plus != "a+":
            fail(where, f"{text!r}: linear forms are <k>a+<c>")
        return f"{{{number(slope, where)}, {number(offset, where)}}}"
    return f"{{0.0f, {number(text, where)}}}"


def text_cell(text, where):
    if not text or '"' in text or "\\" in text:
        fail(where, "texts are not empty and hold no quotes or backslashes")
    return f'"{text}"'


def integer(text, where, low, high):
    if not text.isdigit() or not low <= int(text) <= high:
        fail(where, f"{text!r} is not a whole number from {low} to {high}")
    return text


def pair(text, where, high):
    cells = text.split(",")
    if len(cells) != 2:
        fail(where, f"{text!r}: two choices separated by a comma")
    return "{" + ", ".join(integer(c, where, 0, high) for c in cells) + "}"


def read():
    rows = {key: [] for key in COUNTS}
    for where, line in enumerate(DATA.read_text(encoding="utf-8").splitlines(), start=1):
        if not line or line.startswith("#"):
            continue
        keyword, *cells = line.split("\t")
        if keyword not in COUNTS:
            fail(where, f"unknown keyword {keyword!r}")
        wanted = COLUMNS[keyword]
        if len(cells) not in (wanted if isinstance(wanted, tuple) else (wanted,)):
            fail(where, f"{len(cells)} columns after {keyword!r}")
        rows[keyword].append((where, cells))
    for key, count in COUNTS.items():
        if len(rows[key]) != count:
            sys.exit(f"{DATA.name}: {count} {key} rows expected, {len(rows[key])} given")
    return rows


def gesture_rows(rows):
    out, previous = [], ""
    for where, (preset_id, lane, reversal, depth) in rows:
        if len(preset_id) != 41 or preset_id <= previous:
            fail(where, "gesture IDs are 41 characters long and sorted by bytes")
        if reversal not in BOOLS:
            fail(where, "cutoff reversal is true or false")
        previous = preset_id
        out.append(f'    {{"{preset_id}", {{{number(lane, where)}, {reversal}, {number(depth, where)}}}}},')
    return out


def proposal_rows(rows):
    out = []
    for slot, (where, cells) in enumerate(rows):
        index, name, other_name, name_when, destination, amount, other_amount, amount_when = cells
        if index != str(slot):
            fail(where, f"proposal {slot} expected")
        if name_when not in CONDITIONS or amount_when not in CONDITIONS:
            fail(where, f"conditions are one of {', '.join(CONDITIONS)}")
        if (other_name == "-") != (name_when == "-") or (other_amount == "-") != (amount_when == "-"):
            fail(where, "an other value goes with its condition")
        code = "panOfLoudest" if destination == "pan" else integer(destination, where, 1, 2026)
        second_name = '""' if other_name == "-" else text_cell(other_name, where)
        second_amount = "0.0f" if other_amount == "-" else number(other_amount, where)
        out.append(f"    {{{text_cell(name, where)}, {second_name}, Condition::{CONDITIONS[name_when]}, {code}, "
                   f"{number(amount, where)}, {second_amount}, Condition::{CONDITIONS[amount_when]}}}, // {slot}")
    return out


def family_rows(rows):
    out = []
    for where, (category, cores, first, second) in rows:
        out.append(f"    {{{text_cell(category, where)}, {pair(cores, where, 5)}, {pair(first, where, 12)}, "
                   f"{pair(second, where, 12)}}},")
    return out


def recipe_rows(rows):
    out = []
    for code, (where, cells) in enumerate(rows):
        if cells[0] != str(code):
            fail(where, f"recipe {code} expected")
        effect_type = integer(cells[1], where, 34, 56)
        variant = integer(cells[2], where, 0, 15)
        mix = number(cells[3], where)
        if cells[4:] == ["defaults"]:
            controls, defaults = "{{{0.0f, 0.0f}, {0.0f, 0.0f}, {0.0f, 0.0f}, {0.0f, 0.0f}}}", "true"
        elif len(cells) == 8:
            controls = "{{" + ", ".join(linear(c, where) for c in cells[4:]) + "}}"
            defaults = "false"
        else:
            fail(where, "four controls or 'defaults'")
        out.append(f"    {{{effect_type}, {variant}, {mix}, {controls}, {defaults}}}, // {code}")
    return out


def third_rows(rows):
    out = []
    for where, (ending, effect, octave) in rows:
        if octave not in BOOLS:
            fail(where, "the octave layer flag is true or false")
        out.append(f"    {{{text_cell(ending, where)}, {integer(effect, where, 0, 12)}, {octave}}},")
    return out


def layer_rows(rows):
    out = []
    for core, (where, (index, words)) in enumerate(rows):
        if index != str(core):
            fail(where, f"layer {core} expected")
        out.append(f"    {text_cell(words, where)},")
    return out


def table_source(rows):
    out = [
        "// The constant tables of the derived sound settings. Generated by",
        "// tools/preset-derivation-tables/generate.py from preset-derivation-tables.txt.",
        '#include "content/presets/PresetDerivationTables.h"',
        "",
        "namespace tembra::preset",
        "{",
        "// Preset ID (sorted by bytes), {lane 2 value, cutoff reversal, amp depth}.",
        "const std::array<GestureRow, gestureRowCount> gestureTable {{",
        *gesture_rows(rows["gesture"]),
        "}};",
        "",
        "using Condition = MacroProposalRow::Condition;",
        "constexpr int panOfLoudest = MacroProposalRow::panOfLoudest;",
        "",
        "// Name, other name, when; destination; amount, other amount, when.",
        "const std::array<MacroProposalRow, macroProposalCount> macroProposalTable {{",
        *proposal_rows(rows["proposal"]),
        "}};",
        "} // namespace tembra::preset",
        "",
        "namespace tembra::preset::almanac",
        "{",
        "// Category, core choices, first effect choices, second effect choices.",
        "const std::array<Family, familyCount> families {{",
        *family_rows(rows["family"]),
        "}};",
        "",
        "// FX type, variant, slot mix, the first four controls {per amount, offset}, all defaults.",
        "const std::array<EffectRecipe, effectRecipeCount> effectRecipes {{",
        *recipe_rows(rows["recipe"]),
        "}};",
        "",
        "// Preset ID ending, effect code of slot 9, octave layer on oscillator 4.",
        "const std::array<ThirdEffect, thirdEffectCount> thirdEffects {{",
        *third_rows(rows["third"]),
        "}};",
        "",
        "const std::array<const char*, coreCount> layerTexts {{",
        *layer_rows(rows["layer"]),
        "}};",
        "} // namespace tembra::preset::almanac",
    ]
    return "\n".join(out) + "\n"


def make_files():
    return {TABLE: table_source(read())}


if __name__ == "__main__":
    sys.exit(generated_files.run(__doc__, DATA.name, make_files))
