// The SOURCES browser as pictures at the pinned typeface, compared with
// reviewed golden PNGs: the TABLE LIBRARY with a user WAV's waterfall and
// source region, the refused region, the INSTRUMENTS map with a selected
// zone and sounding keys, and the grouped instrument rows with a samples
// list of named, hash-named and looping zones.
#include "tests/ui/sources/WavetableBrowserTestKit.h"

#include "engine/records/VisualTelemetry.h"

namespace lf = tembra::test::lookandfeel;
namespace fixture = tembra::test::browser;

class WavetableBrowserPicture : public fixture::BrowserFixture
{
};

TEST_F(WavetableBrowserPicture, TableLibraryAndInstrumentMapMatchTheirGoldenPictures)
{
    lf::PinnedFontScope fonts;
    ASSERT_TRUE(fonts.loaded());
    auto& b = openBrowser(false);
    ASSERT_TRUE(selectId("user:Fixture Saw.wav"));
    b.startSlider.setValue(25.0, juce::sendNotificationSync);
    b.endSlider.setValue(75.0, juce::sendNotificationSync);
    lf::expectMatchesGolden(picture(), "wavetable_browser_table");

    b.startSlider.setValue(60.0, juce::sendNotificationSync);
    b.endSlider.setValue(40.0, juce::sendNotificationSync);
    lf::expectMatchesGolden(b.createComponentSnapshot(b.getLocalBounds(), true, 1.0f), "wavetable_browser_region_refused");

    editor->showSourceWorkspace(static_cast<int>(tembra::ui::SourceView::instruments), false);
    ASSERT_TRUE(selectId(fixture::keysId));
    b.loadSelectedToTarget();
    b.sampleList.selectRow(1);
    tembra::VisualTelemetry telemetry;
    telemetry.heldKeyVelocity[43] = 70;
    telemetry.heldKeyVelocity[50] = 110;
    telemetry.heldKeyVelocity[76] = 127;
    b.refreshInstrumentActivity(&telemetry, 5000.0, 2);
    lf::expectMatchesGolden(picture(), "wavetable_browser_instruments");
}

TEST_F(WavetableBrowserPicture, GroupedInstrumentRowsAndTheSamplesListMatchTheirGoldenPicture)
{
    lf::PinnedFontScope fonts;
    ASSERT_TRUE(fonts.loaded());
    auto looped = fixture::zone(72, 96, 84, 64, 127);
    looped.loopStart = 2000;
    looped.loopEnd = 22000;
    auto& library = processor->getWavetableLibrary();
    library.addBank(fixture::instrumentEntry("i:piano", "Felt Piano", "Pianos & Keys", juce::File("/virtual/felt.sfz")),
                    fixture::instrumentWith({ fixture::zone(36, 59, 48, 1, 63), fixture::zone(60, 60, 60, 1, 127), looped },
                                            { "0123456789abcdef0123456789ABCDEF.wav", "Felt C4 soft.wav" }));
    library.addBank(fixture::instrumentEntry("i:harp", "Concert Harp", "Strings", juce::File("/virtual/harp.sfz")),
                    fixture::keysInstrument());
    library.addBank(fixture::instrumentEntry("i:keys2", "Soft Keys", "keys", juce::File("/virtual/soft.sfz")),
                    fixture::keysInstrument());
    auto& b = openBrowser(true);
    ASSERT_TRUE(selectId("i:piano"));
    b.sampleList.selectRow(1);
    lf::expectMatchesGolden(picture(), "wavetable_browser_samples");
}
