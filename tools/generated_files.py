"""What every generator under tools/ shares: --out writes its files, --check
compares them byte for byte with the committed ones (exit status 1 and the
first difference when they differ)."""

import argparse
import pathlib


def is_decimal(text):
    """A decimal with a point and digits on both sides, optionally negative (written as is into C++)."""
    body = text[1:] if text.startswith("-") else text
    whole, dot, fraction = body.partition(".")
    return dot == "." and whole.isdigit() and fraction.isdigit()


def piped_lines(path):
    """The data lines of a "KIND NAME | field | field" file, comments and blank lines skipped:
    yields (line number, kind, name, [fields])."""
    for number, line in enumerate(path.read_text(encoding="utf-8").splitlines(), start=1):
        line = line.strip()
        if not line or line.startswith("#"):
            continue
        head, *fields = [f.strip() for f in line.split("|")]
        kind, _, name = head.partition(" ")
        yield number, kind, name, fields


def named_tables(path, fail):
    """piped_lines() whose names are new C++ identifiers and whose field lists are not empty."""
    names = set()
    for number, kind, name, fields in piped_lines(path):
        if not name.isidentifier() or name in names:
            fail(f"line {number}: '{name}' is no new identifier")
        names.add(name)
        if not fields:
            fail(f"line {number}: {name} is empty")
        yield number, kind, name, fields


def c_string(text, fail):
    """A C++ string literal of a text without quotes or backslashes (refused through fail)."""
    if not text or '"' in text or "\\" in text:
        fail(f"text '{text}' is empty or holds a quote or a backslash")
    return f'"{text}"'


def first_difference(committed, generated):
    for number, (x, y) in enumerate(zip(committed.splitlines(), generated.splitlines()), start=1):
        if x != y:
            return f"line {number}:\n  committed: {x}\n  generated: {y}"
    return f"the line counts differ ({len(committed.splitlines())} committed, {len(generated.splitlines())} generated)"


def run(description, data_name, make_files):
    """make_files() returns {file name: text}; returns the exit status."""
    parser = argparse.ArgumentParser(description=description, formatter_class=argparse.RawDescriptionHelpFormatter)
    group = parser.add_mutually_exclusive_group(required=True)
    group.add_argument("--out", type=pathlib.Path, help="write the files into this folder")
    group.add_argument("--check", type=pathlib.Path, help="compare with the files in this folder")
    args = parser.parse_args()

    files = make_files()
    if args.out:
        for name, text in files.items():
            (args.out / name).write_bytes(text.encode("utf-8"))
        return 0
    status = 0
    for name, text in files.items():
        path = args.check / name
        committed = path.read_bytes().decode("utf-8") if path.exists() else ""
        if committed != text:
            print(f"{path} is not what {data_name} generates; first difference at {first_difference(committed, text)}")
            status = 1
    if status == 0:
        print(f"{', '.join(files)} match {data_name}")
    return status
