// Every file named from typed text (melody, instrument, motion, impulse ID)
// takes the one legal-name rule: no control character, no reserved device name.
#include "content/melodies/MelodyFile.h"
#include "plugin/fxmodel/Tembra3FxImpulses.h"
#include "ui/sources/Tembra3InstrumentRecorder.h"
#include "ui/vector/Tembra3VectorMotionExchange.h"

#include <gtest/gtest.h>

TEST(UserTextFileNames, EveryWriterOfANamedFileStripsControlsAndDeviceNames)
{
    struct Case
    {
        const char* typed;
        const char* stem;
    };
    const Case cases[] = { { "x\ny", "xy" }, { "NUL", "NUL_" }, { "lpt1\t", "lpt1_" }, { "take\x7f two.", "take two" } };
    const auto digest = juce::String::repeatedString("a", 64);
    for (const auto& c : cases)
    {
        const juce::String typed(c.typed), stem(c.stem);
        SCOPED_TRACE(stem);
        EXPECT_EQ(tembra::melody::melodyFileStem(typed), stem);
        EXPECT_EQ(tembra::ui::recorder::legalInstrumentName(typed), stem);
        EXPECT_EQ(Tembra3VectorMotionExchange::fileInMotionFolder(typed).getFileNameWithoutExtension(), stem);
        const auto id = userImpulseIdFor(digest, typed, ".WAV");
        EXPECT_EQ(id, digest + "-" + stem + ".wav");
        EXPECT_TRUE(validUserImpulseId(id));
    }
}
