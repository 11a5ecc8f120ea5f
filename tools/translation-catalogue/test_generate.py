#!/usr/bin/env python3
"""Checks which English texts generate.py collects from C++ sources, how it
merges the English list and the locale tables, and the shape of the
catalogue it writes for this source tree."""
import json
import pathlib
import sys
import tempfile

HERE = pathlib.Path(__file__).resolve().parent
sys.dont_write_bytecode = True
sys.path.insert(0, str(HERE))
import generate  # noqa: E402

SOURCE = r'''
    label.setText(tr("Cutoff"), juce::dontSendNotification);
    auto s = i18n::tr ( "Two "  "parts" );
    auto t = tembra::ui::i18n::format("Step %1 of %2", { a, b });
    i18n::drawText(g, "Drawn", area, juce::Justification::centred);
    i18n::drawFittedText(g, juce::String("not a literal"), area, j, 2, 0.8f);
    tembra::ui::i18n::drawFittedText(g, "Fitted\ttext", area.reduced(2, f(3, 4)), j, 2, 0.8f);
    i18n::setPlaceholder(editor, "Search \"all\"", colour);
    // tr("In a comment")
    /* tr("In a block comment") */
    g.drawText("Plain JUCE call", area, j);
    std::format("not ours");
    x.tr("member");
    auto u = tr(name);
    auto v = tr("Joined " + name);
    juce::String tr(const juce::String& english);
    auto w = tr("Symbols: é ü 日本");
    i18n::setFormattedParts(label, "Kept %1", { i18n::Argument::translated("Word"), juce::String("7") });
    other.translated("not ours");
    auto x = tr("Dot \xc2\xb7 " "split");
'''

EXPECTED = ["Cutoff", "Two parts", "Step %1 of %2", "Drawn", "Fitted\ttext", 'Search "all"', "Symbols: é ü 日本", "Kept %1", "Word"]

LOCALES = "pl\tPolski\tfalse\tpl\nen\tEnglish\tfalse\ten\nde\tDeutsch\tfalse\tde\n"


def merged_tables():
    """A small tool folder: the English list, one full and one partial locale."""
    with tempfile.TemporaryDirectory() as folder:
        tables = pathlib.Path(folder)
        (tables / "english.tsv").write_text("Cutoff\tpage\nTwo\\nlines\tpage\nBack\\\\slash\tpage\n", encoding="utf-8")
        (tables / "rule-texts.txt").write_text("# rule words\nPHASE\n", encoding="utf-8")
        (tables / "locales.tsv").write_text(LOCALES, encoding="utf-8")
        (tables / "locales").mkdir()
        (tables / "locales" / "de.tsv").write_text(
            "Cutoff\tGrenzfrequenz\nTwo\\nlines\tZwei\\nZeilen\nBack\\\\slash\tBack\\\\slash\nPHASE\tPHASE\n"
            "Gone\tWeg\n", encoding="utf-8")
        (tables / "locales" / "pl.tsv").write_text("Cutoff\tOdcięcie\n", encoding="utf-8")
        warnings = []
        empty = tables / "empty-source"
        empty.mkdir()
        document = json.loads(generate.catalogue(str(empty), warnings.append, str(tables)).decode("utf-8"))
        (tables / "locales" / "pl.tsv").write_text("Cutoff\tOdcięcie\nTwo\\nlines\tDwie\\nlinie\n"
                                                   "Back\\\\slash\tUkośnik\nPHASE\tFAZA\n", encoding="utf-8")
        full = json.loads(generate.catalogue(str(empty), warnings.append, str(tables)).decode("utf-8"))
        return document, full, warnings


def check_merge():
    document, full, warnings = merged_tables()
    english = document["translations"]["en"]
    if sorted(english) != sorted(["Cutoff", "Two\nlines", "Back\\slash", "PHASE"]):
        return f"English table {sorted(english)}"
    german = document["translations"]["de"]
    if german.get("Two\nlines") != "Zwei\nZeilen" or german.get("Back\\slash") != "Back\\slash" or "Gone" in german:
        return f"German table {german}"
    if len(warnings) != 2 or not all("Gone" in w and "locales/de.tsv" in w for w in warnings):
        return f"a row for an unknown text is reported, not merged: {warnings}"
    if document["complete"] or not full["complete"]:
        return "complete is true exactly when every locale has every English text"
    return None


def main():
    found = generate.texts_in(SOURCE)
    if found != EXPECTED + ["Dot · split"]:
        print("collected", found, "expected", EXPECTED)
        return 1
    problem = check_merge()
    if problem:
        print(problem)
        return 1
    rows = generate.table_rows(str(HERE / "english.tsv"))
    texts = [english for english, _ in rows]
    if texts != sorted(set(texts)) or any(not t.strip() for t in texts):
        print("english.tsv is sorted, with one row per text and no empty text")
        return 1
    root = HERE.parent.parent
    with tempfile.TemporaryDirectory() as folder:
        out = pathlib.Path(folder) / "Tembra3Languages.json"
        sys.argv = ["generate.py", "--root", str(root), "--json", str(out)]
        generate.main()
        document = json.loads(out.read_text(encoding="utf-8"))
    codes = [row["code"] for row in document["locales"]]
    if len(codes) != 25 or codes[:2] != ["pl", "en"] or codes[-1] != "vi":
        print("locales", codes)
        return 1
    english = document["translations"]["en"]
    if not english or any(k != v for k, v in english.items()) or "OPERATOR" not in english:
        print("the English table must map each collected text to itself")
        return 1
    if set(document["translations"]) != set(codes) or any(set(document["translations"][c]) - set(english) for c in codes):
        print("every language is present and holds only texts of the English table")
        return 1
    if not set(t for t in texts) <= set(english):
        print("every text of english.tsv is in the English table")
        return 1
    print(f"{len(english)} English texts, {len(codes)} languages")
    return 0


if __name__ == "__main__":
    sys.exit(main())
