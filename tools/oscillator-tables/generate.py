#!/usr/bin/env python3
"""Writes the oscillator engines' constant tables from oscillator-tables.txt.

    generate.py --out DIR    write OscillatorTableData.cpp and ExcitationControls.cpp into DIR
    generate.py --check DIR  compare them byte for byte with the files in DIR (exit 1 on a difference)

Standard library only. See ../README.md for the data format.
"""

import math
import pathlib
import struct
import sys

HERE = pathlib.Path(__file__).resolve().parent
sys.dont_write_bytecode = True  # no cache files in the source tree
sys.path.insert(0, str(HERE.parent))
import generated_files  # noqa: E402  (tools/generated_files.py)

DATA = HERE / "oscillator-tables.txt"
TABLES = "OscillatorTableData.cpp"
ENGINES = 7  # engines 0..6
ARCHITECTURES = 7  # engines 7..13
EXCITATION = "ExcitationControls.cpp"
CONTROL_TABLES = {"wave-circuit": ("waveCircuitControls", 40), "partial-structure": ("partialStructureControls", 38),
                  "excitation": ("excitationControls", 19)}
SINE_LENGTH = 2048  # sourceSineLength - 1
SINES_PER_LINE = 6


def fail(number, message):
    sys.exit(f"{DATA.name}: line {number}: {message}")


def text_cells(number, cells):
    if not all(cells) or any('"' in c or "\\" in c for c in cells):
        fail(number, "texts are not empty and hold no quotes or backslashes")


def decimals(number, cells):
    if not all(generated_files.is_decimal(c) for c in cells):
        fail(number, "numbers are decimals with a point")


def read():
    engines, architectures, controls, sine = [], [], {}, None
    current = None
    for number, line in enumerate(DATA.read_text(encoding="utf-8").splitlines(), start=1):
        if not line or line.startswith("#"):
            continue
        key, *cells = line.split("\t")
        if key == "engine" and len(cells) == 1:
            text_cells(number, cells)
            current = {"name": cells[0], "title": None, "details": []}
            engines.append(current)
        elif key == "title" and len(cells) == 1 and current in engines and current["title"] is None:
            text_cells(number, cells)
            current["title"] = cells[0]
        elif key == "detail" and len(cells) == 3 and current in engines:
            text_cells(number, cells[:2])
            decimals(number, cells[2:])
            current["details"].append(cells)
        elif key == "architecture" and len(cells) == 1:
            text_cells(number, cells)
            current = {"name": cells[0], "character": None, "wave": None, "drift": None, "parameters": []}
            architectures.append(current)
        elif key == "character" and len(cells) == 3 and current in architectures:
            text_cells(number, cells[:2])
            decimals(number, cells[2:])
            current["character"] = cells
        elif key == "wave" and len(cells) == 2 and current in architectures:
            text_cells(number, cells[:1])
            decimals(number, cells[1:])
            current["wave"] = cells
        elif key == "drift" and len(cells) == 1 and current in architectures:
            decimals(number, cells)
            current["drift"] = cells[0]
        elif key in ("parameter", "choice") and current in architectures and len(cells) >= 7:
            text_cells(number, cells[:2] + cells[6:])
            decimals(number, cells[2:6])
            if (key == "parameter") != (len(cells) == 7) or len(cells) > 10:
                fail(number, "a parameter has 7 cells, a choice 7 and one to three texts")
            current["parameters"].append((key == "choice", cells))
        elif key == "controls" and len(cells) == 1 and cells[0] in CONTROL_TABLES and cells[0] not in controls:
            current = controls[cells[0]] = []
        elif key == "sine" and cells == [str(SINE_LENGTH)] and sine is None:
            sine = SINE_LENGTH
            current = None
        elif isinstance(current, list) and not cells[4:] and len(cells) == 4:
            text_cells(number, [key])
            decimals(number, cells)
            current.append([key] + cells)
        else:
            fail(number, f"unexpected line {key!r}")
    if len(engines) != ENGINES or any(e["title"] is None or len(e["details"]) != 2 for e in engines):
        sys.exit(f"{DATA.name}: {ENGINES} engines with a title and two details expected")
    if len(architectures) != ARCHITECTURES or any(
            None in (a["character"], a["wave"], a["drift"]) or len(a["parameters"]) != 3 for a in architectures):
        sys.exit(f"{DATA.name}: {ARCHITECTURES} architectures with character, wave, drift and three parameters expected")
    for name, (_, count) in CONTROL_TABLES.items():
        if len(controls.get(name, [])) != count:
            sys.exit(f"{DATA.name}: controls {name} needs {count} rows")
    if sine is None:
        sys.exit(f"{DATA.name}: the sine line is missing")
    return engines, architectures, controls


def float_literal(value):
    """Exact hexadecimal literal of a float."""
    if value == 0.0:
        return "0x0p+0f"
    mantissa, exponent = float.hex(value).split("p")
    mantissa = mantissa.rstrip("0").rstrip(".")
    return f"{mantissa}p{exponent}f"


def sine_values():
    values = [struct.unpack("f", struct.pack("f", math.sin(2.0 * math.pi * k / SINE_LENGTH)))[0]
              for k in range(SINE_LENGTH)]
    return values + [values[0]]


def parameter_text(is_choice, cells):
    label, help_text, minimum, maximum, step, default, unit, *choices = cells
    unit = "" if unit == "-" else unit
    names = ", ".join([f'"{c}"' for c in choices] + ["nullptr"] * (3 - len(choices)))
    return (f'         {{"{label}", "{help_text}", {minimum}f, {maximum}f, {step}f, {default}f, "{unit}", '
            f'{"true" if is_choice else "false"}, {{{names}}}, {len(choices)}}},')


def tables_source(engines, architectures, controls):
    out = [
        "// The oscillator engines' constant tables (see OscillatorTables.h). Generated",
        "// by tools/oscillator-tables/generate.py from oscillator-tables.txt.",
        '#include "engine/oscillators/OscillatorTables.h"',
        "",
        "namespace tembra",
        "{",
        f"const std::array<const char*, {len(engines)}> oscillatorEngineNames {{",
        "    " + ", ".join(f'"{e["name"]}"' for e in engines) + "};",
        "",
        f"const std::array<OscillatorEngineTraits, {len(engines)}> oscillatorEngineTraits {{{{",
    ]
    for e in engines:
        (l1, h1, d1), (l2, h2, d2) = e["details"]
        out += [f'    {{"{e["title"]}",', f'     "{l1}", "{h1}",', f'     "{l2}", "{h2}",', f"     {d1}f, {d2}f}},"]
    out += ["}};", "", f"const std::array<SourceArchitectureTraits, {len(architectures)}> sourceArchitectureTraits {{{{"]
    for a in architectures:
        character_label, character_help, character_default = a["character"]
        wave_help, wave_default = a["wave"]
        out += [f'    {{"{a["name"]}", "{character_label}",', f'     "{character_help}",', f'     "{wave_help}",', "     {{"]
        out += [parameter_text(is_choice, cells) for is_choice, cells in a["parameters"]]
        out += ["     }},", f"     {character_default}f, {wave_default}f, {a['drift']}f}},"]
    out.append("}};")
    for key in ("wave-circuit", "partial-structure"):
        name, count = CONTROL_TABLES[key]
        out += ["", f"const std::array<SourceControlSpec, {count}> {name} {{{{"]
        out += [f'    {{"{label}", {lo}f, {hi}f, {default}f, {step}f}}, // {k}'
                for k, (label, lo, hi, default, step) in enumerate(controls[key], start=1)]
        out.append("}};")
    values = [float_literal(v) for v in sine_values()]
    out += ["", f"// sin(2 pi k / {SINE_LENGTH}) rounded to float, as exact hexadecimal literals.",
            "const std::array<float, sourceSineLength> sourceSines {"]
    for i in range(0, len(values), SINES_PER_LINE):
        out.append("    " + ", ".join(values[i:i + SINES_PER_LINE]) + ",")
    out += ["};", "} // namespace tembra"]
    return "\n".join(out) + "\n"


def excitation_source(rows):
    out = [
        "// The exciter control table (see ExcitationControls.h). Generated by",
        "// tools/oscillator-tables/generate.py from oscillator-tables.txt.",
        '#include "engine/oscillators/ExcitationControls.h"',
        "",
        "namespace tembra",
        "{",
        "const std::array<ExcitationControlSpec, excitationControlCount> excitationControls = { {",
    ]
    out += [f'    {{ "{label}", {lo}f, {hi}f, {default}f, {step}f }},' for label, lo, hi, default, step in rows]
    out += ["} };", "} // namespace tembra"]
    return "\n".join(out) + "\n"


def make_files():
    engines, architectures, controls = read()
    return {TABLES: tables_source(engines, architectures, controls), EXCITATION: excitation_source(controls["excitation"])}


if __name__ == "__main__":
    sys.exit(generated_files.run(__doc__, DATA.name, make_files))
