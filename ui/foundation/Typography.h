// Interface text size (100, 110, 120, 130 %) with its preference file
// "text-size.json", the re-sizing of text editors, the cached fitted-text
// drawing that applies the size at paint time, the translated drawing
// functions, the one font source for custom painting and the button roles the
// look-and-feel reads. Message thread.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <cstdint>

namespace tembra::ui::typography
{
inline constexpr std::array<int, 4> percentages { 100, 110, 120, 130 };

struct State
{
    int index = 0;    // into percentages
    int revision = 1; // rises whenever index changes
};

// The process-wide text size, read from "text-size.json" on first use.
State& state();

juce::File preferenceFile(); // <user data>/Preferences/text-size.json

// 0..3 from the file's integer "percentage" 100/110/120/130; 0 for anything else.
int savedIndex();
int indexFromJson(const juce::var& value);

// Clamps to 0..3; with persist writes the file (false when it could not be
// written; the size stays in effect).
bool setIndex(int index, bool persist);

// The editor's status text after a size choice: "Text size: 120%", followed
// by " / " and the save failure when the preference was not written.
juce::String textSizeStatus(bool saved);

// Current percentage / 100.
float scale();

// Re-sizes every text editor below the component from its first-seen
// (nominal) height, or to the label font for a label's own editor.
void refreshTextEditors(juce::Component& component);

// Draws already translated text in the context's font scaled by the text
// size, through a cache of glyph arrangements keyed by font, text, box size
// and layout (not position): moving a text does not lay it out again.
void drawFittedText(juce::Graphics& g, const juce::String& text, juce::Rectangle<int> area,
                    juce::Justification justification, int maximumLines, float minimumHorizontalScale);

namespace detail
{
// Arrangements laid out since start (cache misses), and the current sizes.
std::uint64_t arrangementsBuilt();
int cachedArrangements();
int cachedFonts();
juce::Font cachedFont(int index);
void clearArrangementCache();
} // namespace detail
} // namespace tembra::ui::typography

namespace tembra::ui::i18n
{
// tr(english) in the language's font and alignment, at the current text size.
void drawFittedText(juce::Graphics& g, const juce::String& english, juce::Rectangle<int> area,
                    juce::Justification justification, int maximumLines, float minimumHorizontalScale);

// One line, minimum horizontal scale 0.72 (the flag does not change the drawing).
void drawText(juce::Graphics& g, const juce::String& english, juce::Rectangle<int> area, juce::Justification justification,
              bool useEllipsesIfTooBig = true);
} // namespace tembra::ui::i18n

namespace tembra::ui::style
{
// The language's font at exactly this height (the text size is applied where
// text is drawn).
juce::Font font(float height, bool bold = false);

enum class ButtonRole
{
    normal = 0,
    quiet = 1,
    primary = 2,
    primaryChrome = 3,
    destructive = 4,
    chrome = 5
};

// Writes all four role properties ("quiet", "primaryAction",
// "destructiveAction", "chromeControl"), so a new role replaces the old one.
void setButtonRole(juce::Button& button, ButtonRole role);
} // namespace tembra::ui::style
