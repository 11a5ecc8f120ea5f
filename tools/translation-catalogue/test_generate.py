#!/usr/bin/env python3
"""Checks which English texts generate.py collects from C++ sources, and the
shape of the catalogue it writes for this source tree."""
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
'''

EXPECTED = ["Cutoff", "Two parts", "Step %1 of %2", "Drawn", "Fitted\ttext", 'Search "all"', "Symbols: é ü 日本"]


def main():
    found = generate.texts_in(SOURCE)
    if found != EXPECTED:
        print("collected", found, "expected", EXPECTED)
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
    if any(document["translations"][c] for c in codes if c != "en") or set(document["translations"]) != set(codes):
        print("every other language is present and empty")
        return 1
    print(f"{len(english)} English texts, {len(codes)} languages")
    return 0


if __name__ == "__main__":
    sys.exit(main())
