// Pictures after timer ticks, compared with reviewed golden PNGs: the header
// band and footer bar (status line, latch) in each of the 15 skins as a skin
// arrives from the state, and the header meter after a played chord.
#include "tests/ui/editor/EditorTestKit.h"

namespace lf = tembra::test::lookandfeel;
using tembra::test::editor::EditorFixture;

namespace
{
// The header band above the footer bar, at logical scale 1.
juce::Image chrome(juce::Image whole)
{
    juce::Image out(juce::Image::ARGB, 1600, 85, true);
    juce::Graphics g(out);
    g.drawImageAt(whole.getClippedImage({ 0, 0, 1600, 60 }), 0, 0);
    g.drawImageAt(whole.getClippedImage({ 0, 975, 1600, 25 }), 0, 60);
    return out;
}
} // namespace

using EditorTickPicture = EditorFixture;

TEST_F(EditorTickPicture, EverySkinArrivingFromTheStateMatchesItsGolden)
{
    lf::PinnedFontScope fonts;
    ASSERT_TRUE(fonts.loaded());
    auto& e = open();
    e.timerCallback();
    for (int skin = 0; skin < 15; ++skin)
    {
        processor->getProjectOptions().setUiSkinIndex(skin);
        clock.advance(125.0);
        e.timerCallback();
        ASSERT_EQ(e.getAppliedSkinIndex(), skin);
        lf::expectMatchesGolden(chrome(picture()), "editor_tick_skin_" + juce::String(skin));
    }
}

TEST_F(EditorTickPicture, TheMeterAfterAPlayedChordMatchesItsGolden)
{
    lf::PinnedFontScope fonts;
    ASSERT_TRUE(fonts.loaded());
    prepare();
    auto& e = open();
    juce::MidiBuffer notes;
    for (const int note : { 48, 55, 64 })
        notes.addEvent(juce::MidiMessage::noteOn(1, note, 1.0f), 0);
    renderBlocks(12, notes);
    clock.advance(16.0);
    e.timerCallback();
    lf::expectMatchesGolden(picture().getClippedImage({ 1338, 5, 242, 49 }), "editor_tick_meter");
}
