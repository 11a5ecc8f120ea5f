/*
 * Draws the patch's note clip as a piano roll with a one-line summary, next to two selectors bound
 * to the clip's playback and input parameters. The constructor copies the clip tree and measures
 * it once through rollOf. paint works from that copy and those measurements alone, so a clip
 * replaced later does not show in a panel that is already open.
 */
#include "ui/pages/Tembra3NoteClipPanel.h"

#include "plugin/processor/PluginProcessor.h"
#include "ui/foundation/I18n.h"
#include "ui/foundation/PopOverHost.h"
#include "ui/foundation/Typography.h"
#include "ui/sources/SamplePopOverKit.h"

#include <algorithm>
#include <cmath>

namespace kit = tembra::ui::sampleinspector;

namespace
{
constexpr int accentRole = 0;
constexpr double shortestLength = 1.0 / 64.0;
constexpr int rollX = 40, rollY = 100, rollWidth = 680, rollHeight = 208;
constexpr int gridDivisions = 16;
} // namespace

// Measures the clip for drawing. A patch without a clip gives an invalid tree, for which the
// defaults apply: 4 beats, looped, no notes.
Tembra3NoteClipPanel::Roll Tembra3NoteClipPanel::rollOf(const juce::ValueTree& clip)
{
    Roll roll;
    const double length = clip.getProperty("length", 4.0);
    // A length that is infinite or not a number becomes 4 beats, and the lower bound keeps paint
    // from dividing by zero.
    roll.lengthBeats = std::isfinite(length) ? std::max(length, shortestLength) : 4.0;
    roll.loop = static_cast<bool>(clip.getProperty("loop", true));
    // The limits start reversed so that the first note sets both.
    int lowest = 127, highest = 0;
    for (const auto& note : clip)
    {
        if (!note.hasType("Note"))
            continue;
        const int pitch = juce::jlimit(0, 127, static_cast<int>(note.getProperty("pitch", 60)));
        lowest = std::min(lowest, pitch);
        highest = std::max(highest, pitch);
        ++roll.noteCount;
    }
    // The range always covers at least 48 to 72, which is 25 rows of 208 / 25 = 8.32 pixels. Notes
    // from 40 to 80 widen it to 41 rows of about 5.07, so it also stays usable with no notes.
    roll.top = std::max(highest, 72);
    roll.bottom = std::min(lowest, 48);
    roll.rowHeight = static_cast<float>(rollHeight) / static_cast<float>(roll.top - roll.bottom + 1);
    return roll;
}

juce::String Tembra3NoteClipPanel::summaryOf(const Roll& roll)
{
    return juce::String(roll.noteCount) + " NOTES  /  " + juce::String(roll.lengthBeats, 2) + " BEATS  /  "
           + (roll.loop ? "LOOP" : "ONE SHOT");
}

// shown is computed from clip, so clip must be declared first in the class; members are
// initialised in declaration order, whatever this list says.
Tembra3NoteClipPanel::Tembra3NoteClipPanel(Tembra3AudioProcessor& processor)
    : clip(processor.getParameterState().state.getChildWithName(Tembra3NoteClipState::nodeType).createCopy())
    , shown(rollOf(clip))
{
    setComponentID("performance.noteClip");
    auto& state = processor.getParameterState();
    playback.setComponentID("performance.noteClip.enabled");
    input.setComponentID("performance.noteClip.input");
    playback.addItem("Off", 1);
    playback.addItem("On", 2);
    input.addItem("Layer input", 1);
    input.addItem("Clip only", 2);
    addAndMakeVisible(playback);
    addAndMakeVisible(input);
    playbackAttachment = std::make_unique<tembra::ui::IdMappedComboAttachment>(state, "noteClipEnabledV92", playback);
    inputAttachment = std::make_unique<tembra::ui::IdMappedComboAttachment>(state, "noteClipInputV92", input);
    tembra::ui::inspector::configureCloseButton(closeButton, *this);
    addAndMakeVisible(closeButton);
    setSize(panelWidth, panelHeight);
}

Tembra3NoteClipPanel::~Tembra3NoteClipPanel()
{
    // The attachments go before the combo boxes they refer to, whatever the order of the members.
    playbackAttachment.reset();
    inputAttachment.reset();
}

juce::String Tembra3NoteClipPanel::footerText() const
{
    return shown.noteCount > 0 ? "Starts with the host transport; follows tempo and song position. Stop or disable "
                                 "releases all clip notes."
                               : "No note clip is stored in this patch.";
}

void Tembra3NoteClipPanel::paint(juce::Graphics& g)
{
    const auto chrome = kit::paintChrome(g, *this, accentRole, { 18, 10, 275, 49 }, "NOTE CLIP",
                                         "Polyphonic score / host transport");
    const auto& palette = chrome.palette;
    g.setColour(palette.well.darker(0.4f));
    g.fillRoundedRectangle(juce::Rectangle<int>(rollX, rollY, rollWidth, rollHeight).toFloat(), 5.0f);

    g.setColour(palette.text.withAlpha(0.12f));
    for (int k = 0; k <= gridDivisions; ++k)
    {
        // Multiplies before dividing, since k / 16 in whole numbers would be 0 up to the last
        // line. For k = 1, 680 / 16 rounds down to 42 and x is 82.
        const int x = k == gridDivisions ? rollX + rollWidth : rollX + rollWidth * k / gridDivisions;
        g.drawVerticalLine(x, static_cast<float>(rollY), static_cast<float>(rollY + rollHeight));
    }

    const double length = shown.lengthBeats;
    const float h = shown.rowHeight;
    for (const auto& note : clip)
    {
        if (!note.hasType("Note"))
            continue;
        const double beat = note.getProperty("beat", 0.0);
        const double noteLength = note.getProperty("length", 0.25);
        const int pitch = note.getProperty("pitch", 60);
        const double velocity = note.getProperty("velocity", 1.0);
        // In a 4-beat clip a note at beat 1 starts at 40 + 680 / 4 = 210, and a length of 0.25 is
        // 42.5 pixels wide. Very short notes keep 2 pixels so they stay visible.
        const float x = static_cast<float>(rollX + rollWidth * beat / length);
        const float w = std::max(static_cast<float>(rollWidth * noteLength / length), 2.0f);
        // Higher pitches lie nearer the top: with top 72 and rows of 8.32, pitch 60 is drawn at
        // 100 + 12 * 8.32 = 199.84.
        const float y = static_cast<float>(rollY) + static_cast<float>(shown.top - pitch) * h;
        // Velocity 0 still gives an opacity of 0.3 and full velocity 0.95, so quiet notes are
        // faint but not hidden.
        const float alpha = 0.3f + 0.65f * static_cast<float>(juce::jlimit(0.0, 1.0, velocity));
        g.setColour(chrome.accent.withAlpha(alpha));
        // One pixel less than the row leaves a gap between neighbouring pitches.
        g.fillRoundedRectangle(x, y, w, std::max(h - 1.0f, 2.0f), 1.0f);
    }

    g.setColour(palette.text);
    g.setFont(tembra::ui::style::font(11.0f, true));
    tembra::ui::typography::drawFittedText(g, summaryOf(shown), { 40, 70, 680, 24 }, juce::Justification::centredLeft, 1,
                                           0.72f);
    g.setColour(palette.textSecondary);
    tembra::ui::i18n::drawFittedText(g, footerText(), { 40, 320, 680, 34 }, juce::Justification::centredLeft, 1, 0.72f);
}

void Tembra3NoteClipPanel::resized()
{
    playback.setBounds(300, 24, 145, 28);
    input.setBounds(455, 24, 235, 28);
    closeButton.setBounds(710, 24, 28, 28);
}
