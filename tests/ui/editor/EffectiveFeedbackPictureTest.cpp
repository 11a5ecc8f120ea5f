// Pictures of dials after a feedback pass on a real processor and editor,
// compared with a reviewed golden: a cutoff the TONE scene moves (effective
// arc and live marker), a drive the active scene locks, and a level nothing
// moves (no marker).
#include "tests/ui/editor/EditorTestKit.h"

#include "ui/foundation/Tembra3Dial.h"

namespace lf = tembra::test::lookandfeel;
using tembra::test::editor::EditorFixture;

using EffectiveFeedbackPicture = EditorFixture;

TEST_F(EffectiveFeedbackPicture, EffectiveLockedAndPlainDialsMatchTheirGolden)
{
    lf::PinnedFontScope fonts;
    ASSERT_TRUE(fonts.loaded());
    auto& e = open();
    const auto set = [&](const char* id, float v) {
        ASSERT_NE(processor->getParameterState().getParameter(id), nullptr) << id;
        processor->setParameterActualValueOnMessageThread(id, v);
    };
    // One TONE scene at corner C, full depth, on the pad's XY.
    for (const auto* id : { "sceneCustomEnabled", "sceneOwnXY", "sceneLayered", "sceneRelativeTone" })
        set(id, 0.0f);
    set("homeSceneBank", 1.0f);
    set("vectorAmount", 100.0f);
    set("vectorX", 0.0f);
    set("vectorY", 0.0f);
    set("filterCutoffHz", 9000.0f);
    set("filterDriveDb", 6.0f);
    set("masterGain", -6.0f);

    Tembra3LookAndFeel lookAndFeel;
    juce::Component board;
    board.setLookAndFeel(&lookAndFeel);
    board.setBounds(0, 0, 270, 110);
    Tembra3Dial cutoff, drive, level;
    auto& state = processor->getParameterState();
    cutoff.bind(state, "filterCutoffHz", "Cutoff", "Hz", 2);
    drive.bind(state, "filterDriveDb", "Drive", "dB", 2);
    level.bind(state, "masterGain", "Master", "dB", 0);
    int x = 10;
    for (auto* dial : { &cutoff, &drive, &level })
    {
        board.addAndMakeVisible(*dial);
        dial->setBounds(x, 10, 80, 92);
        x += 86;
    }

    e.getEffectiveFeedback().sceneLocks = [](const juce::String& id) { return id == "filterDriveDb"; };
    e.getEffectiveFeedback().refresh(e, {}, false);

    EXPECT_TRUE(cutoff.knob.getProperties().contains("tembraModLivePosition"));
    EXPECT_FALSE(drive.knob.isEnabled());
    EXPECT_FALSE(level.knob.getProperties().contains("tembraModLivePosition"));
    lf::expectMatchesGolden(lf::paintOver(board, lookAndFeel.getPalette().panel), "effective_feedback_dials", 40);
    board.setLookAndFeel(nullptr);
}
