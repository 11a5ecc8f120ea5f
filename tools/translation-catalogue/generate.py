#!/usr/bin/env python3
"""Builds the translation catalogue "Tembra3Languages.json", which the plug-in
links in as the named resource "Tembra3Languages_json".

The "en" table holds the English texts the interface draws: the list in
english.tsv, every string literal the sources pass to tr, i18n::format,
i18n::drawText, i18n::drawFittedText, setPlaceholder, setFormattedText,
setFormattedParts, addFormattedItem and i18n::Argument::translated, and the
texts the
translation rules look up on their own (rule-texts.txt); each maps to itself.
Each other language's table holds the rows of locales/<code>.tsv whose
English text is in the "en" table; rows for other texts are reported and left
out. See README.md.

    generate.py --root <source tree> --json <out.json>
    generate.py --root <source tree> --list        (print the English texts)
"""
import argparse
import json
import os
import re
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
SCANNED_FOLDERS = ("ui", "plugin", "content", "services", "game")
CALL = re.compile(r"(?<![\w.>])((?:[A-Za-z_]\w*::)*)(tr|format|drawText|drawFittedText|setPlaceholder|setFormattedText|setFormattedParts|addFormattedItem|translated)\s*\(")
# Position of the English text among the call's arguments.
TEXT_ARGUMENT = {"tr": 0, "format": 0, "drawText": 1, "drawFittedText": 1, "setPlaceholder": 1,
                 "setFormattedText": 1, "setFormattedParts": 1, "addFormattedItem": 1, "translated": 0}
ESCAPES = {"n": "\n", "t": "\t", "r": "\r", '"': '"', "'": "'", "\\": "\\", "?": "?", "0": "\0"}


def literal_end(text, i):
    """Position just past the string or character literal that starts at i."""
    j = i + 1
    while j < len(text) and text[j] != text[i]:
        j += 2 if text[j] == "\\" else 1
    return j + 1


def strip_comments(text):
    """The source with comments replaced by spaces; literals are kept."""
    out = []
    i, n = 0, len(text)
    while i < n:
        c = text[i]
        if c in "\"'":
            j = literal_end(text, i)
            out.append(text[i:j])
            i = j
        elif text.startswith("//", i):
            j = text.find("\n", i)
            i = n if j < 0 else j
        elif text.startswith("/*", i):
            j = text.find("*/", i + 2)
            i = n if j < 0 else j + 2
            out.append(" ")
        else:
            out.append(c)
            i += 1
    return "".join(out)


def read_literal(text, i):
    """(decoded text, end) of one or more adjacent string literals at i, or None.

    Hexadecimal escapes are bytes of the UTF-8 text ("\\xc2\\xb7" is one
    character), as juce::CharPointer_UTF8 reads them."""
    parts = []
    n = len(text)
    while True:
        while i < n and text[i].isspace():
            i += 1
        start = i
        if text.startswith("u8\"", i):
            i += 2
        if i >= n or text[i] != '"':
            return (bytes(b"".join(parts)).decode("utf-8", errors="replace"), start) if parts else None
        i += 1
        chars = bytearray()
        while i < n and text[i] != '"':
            if text[i] == "\\":
                e = text[i + 1]
                if e == "x":
                    m = re.match(r"[0-9a-fA-F]+", text[i + 2:])
                    chars.append(int(m.group(0), 16))
                    i += 2 + len(m.group(0))
                    continue
                chars += ESCAPES.get(e, e).encode("utf-8")
                i += 2
            else:
                chars += text[i].encode("utf-8")
                i += 1
        parts.append(bytes(chars))
        i += 1


def skip_argument(text, i):
    """Position of the comma that ends the argument starting at i, or None."""
    depth = 0
    n = len(text)
    while i < n:
        c = text[i]
        if c in "\"'":
            i = literal_end(text, i)
            continue
        if c in "([{":
            depth += 1
        elif c in ")]}":
            if depth == 0:
                return None
            depth -= 1
        elif c == "," and depth == 0:
            return i
        i += 1
    return None


def texts_in(source):
    text = strip_comments(source)
    found = []
    for m in CALL.finditer(text):
        prefix, name = m.group(1), m.group(2)
        if name == "translated":
            if not prefix.endswith("i18n::Argument::"):
                continue
        elif not (prefix.endswith("i18n::") or (name == "tr" and prefix == "")):
            continue
        i = m.end()
        for _ in range(TEXT_ARGUMENT[name]):
            comma = skip_argument(text, i)
            if comma is None:
                break
            i = comma + 1
        else:
            literal = read_literal(text, i)
            if literal is None:
                continue
            value, end = literal
            rest = text[end:].lstrip()
            if value and rest[:1] in (",", ")"):
                found.append(value)
    return found


def unescape(field):
    """A table field with \\n, \\t and \\\\ decoded."""
    out, i = [], 0
    while i < len(field):
        if field[i] == "\\" and i + 1 < len(field) and field[i + 1] in "nt\\":
            out.append({"n": "\n", "t": "\t", "\\": "\\"}[field[i + 1]])
            i += 2
        else:
            out.append(field[i])
            i += 1
    return "".join(out)


def table_rows(path):
    """(first field, second field) of each row of a tab-separated table, decoded."""
    rows = []
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            line = line.rstrip("\n")
            if not line or line.startswith("#"):
                continue
            fields = line.split("\t")
            if len(fields) != 2:
                raise SystemExit(f"{path}:{number}: expected two tab-separated fields")
            rows.append((unescape(fields[0]), unescape(fields[1])))
    return rows


def english_texts(root, tables=HERE):
    texts = {english for english, _ in table_rows(os.path.join(tables, "english.tsv"))}
    for folder in SCANNED_FOLDERS:
        for base, dirs, files in os.walk(os.path.join(root, folder)):
            dirs.sort()
            for name in sorted(files):
                if name.endswith((".cpp", ".h")):
                    with open(os.path.join(base, name), encoding="utf-8") as f:
                        texts.update(texts_in(f.read()))
    with open(os.path.join(tables, "rule-texts.txt"), encoding="utf-8") as f:
        texts.update(line.rstrip("\n") for line in f if line.strip() and not line.startswith("#"))
    return sorted(texts)


def locales(tables=HERE):
    rows = []
    with open(os.path.join(tables, "locales.tsv"), encoding="utf-8") as f:
        for line in f:
            if line.startswith("#") or not line.strip():
                continue
            code, name, rtl, tag = line.rstrip("\n").split("\t")
            rows.append({"code": code, "name": name, "rtl": rtl == "true", "contentTag": tag})
    return rows


def locale_table(code, english, warn, tables=HERE):
    """The translations of locales/<code>.tsv for texts of the English table."""
    path = os.path.join(tables, "locales", code + ".tsv")
    table = {}
    if not os.path.exists(path):
        return table
    known = set(english)
    for source, translation in table_rows(path):
        if source not in known:
            warn(f"warning: locales/{code}.tsv: {json.dumps(source, ensure_ascii=False)} is not an English text of the catalogue")
        elif translation:
            table.setdefault(source, translation)
    return {t: table[t] for t in english if t in table}


def catalogue(root, warn=lambda message: print(message, file=sys.stderr), tables=HERE):
    """The catalogue JSON bytes; `tables` is the folder of english.tsv,
    rule-texts.txt, locales.tsv and locales/."""
    english = english_texts(root, tables)
    table = {}
    for row in locales(tables):
        code = row["code"]
        table[code] = {t: t for t in english} if code == "en" else locale_table(code, english, warn, tables)
    complete = all(len(texts) == len(english) for texts in table.values())
    document = {"version": 1, "complete": complete, "sourceLanguage": "en", "locales": locales(tables), "translations": table}
    return (json.dumps(document, ensure_ascii=False, indent=1) + "\n").encode("utf-8")


def write_if_changed(path, data):
    if os.path.exists(path):
        with open(path, "rb") as f:
            if f.read() == data:
                return
    os.makedirs(os.path.dirname(path) or ".", exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--root", required=True)
    parser.add_argument("--json")
    parser.add_argument("--list", action="store_true")
    args = parser.parse_args()
    if args.list:
        for t in english_texts(args.root):
            print(json.dumps(t, ensure_ascii=False))
        return 0
    data = catalogue(args.root)
    if args.json:
        write_if_changed(args.json, data)
    return 0


if __name__ == "__main__":
    sys.exit(main())
