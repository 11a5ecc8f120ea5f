"""The effect control rows the FX generators share: a row is label, unit and
five (core controls: with curve, six) numbers, tab-separated, written as one
FxControlSpec initialiser."""

import generated_files


def parse(cells, numbers):
    """The cells of one row, or an error message."""
    if len(cells) != 2 + numbers or any('"' in c or "\\" in c for c in cells[:2]):
        return f"{2 + numbers} tab-separated cells expected: label, unit and {numbers} numbers"
    if not all(generated_files.is_decimal(c) for c in cells[2:]):
        return f"the {numbers} numbers are decimals with a point"
    return None


def text(cells):
    label, unit, *numbers = cells
    return f'    {{"{label}", "{unit}", ' + ", ".join(f"{n}f" for n in numbers) + "},"
