// Test hooks of the translation layer. Both are unset outside tests, where
// each costs one pointer test per call. Message thread.
//
// - textObserver records what the interface shows: while it is set, every
//   text given to i18n::tr (and so to i18n::format and the translated drawing
//   functions), every text format makes and every text
//   typography::drawFittedText draws reaches it.
// - catalogueOverride, while set, stands in for the embedded catalogue (a
//   small table to watch a language change re-translate an open editor).
// - missingPieces, while set, collects each piece of a text that
//   Catalogue::translate looks up, finds no entry for and shows as it is: the
//   whole text, or the parts it splits the text into at a separator. Texts
//   the rules keep as they are (units, numbers with units, "OSC A", values
//   after a label) add none.
#pragma once

#include "ui/foundation/TranslationCatalogue.h"

namespace tembra::ui::i18n::detail
{
enum class TextUse
{
    translated, // given to tr: the English text
    formatted,  // made by format: already translated
    drawn       // drawn as it is (already translated, or never)
};
using TextObserver = void (*)(const juce::String& text, TextUse use);
inline TextObserver textObserver = nullptr;

inline void observe(const juce::String& text, TextUse use)
{
    if (textObserver != nullptr)
        textObserver(text, use);
}

inline const Catalogue* catalogueOverride = nullptr;

inline juce::StringArray* missingPieces = nullptr;

// Points missingPieces at `into` for its lifetime.
class ScopedMissingPieces
{
public:
    explicit ScopedMissingPieces(juce::StringArray& into) : previous(missingPieces) { missingPieces = &into; }
    ~ScopedMissingPieces() { missingPieces = previous; }
    ScopedMissingPieces(const ScopedMissingPieces&) = delete;
    ScopedMissingPieces& operator=(const ScopedMissingPieces&) = delete;

private:
    juce::StringArray* previous;
};

// The pieces of `text` without an entry in the language's table (not "en",
// which translate() never looks up); the whole text when there is no table.
inline juce::StringArray piecesWithoutEntry(const Catalogue& catalogue, const juce::String& language,
                                            const juce::String& text)
{
    if (!catalogue.hasTable(language))
        return juce::StringArray(text);
    juce::StringArray pieces;
    const ScopedMissingPieces collect(pieces);
    catalogue.translate(language, text);
    return pieces;
}
} // namespace tembra::ui::i18n::detail
