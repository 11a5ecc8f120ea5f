// The filter page's response through the real processor: the stored design
// switches reach the measured curve (vowel design on a Formant filter, the
// reverb filter on Clean / Multi), the drawn channel's octave moves the vowel
// design's shift, and bypass stays flat whatever is switched on.
#include "tests/ui/ControlTestKit.h"
#include "ui/filters/FilterResponseOverrides.h"

namespace
{
using tembra::ui::FilterResponseCurve;

// A curve is sampled twice from the same FilterResponseInputs, once plainly and once through
// sampleResponse, which also takes the processor's stored design switches for the named filter.
// The fixture then reduces two curves to their largest gap in decibels. The inputs helper reads
// the filter state from the processor at the moment it is called, so parameters must be set before
// it.
class FilterResponseOverrides : public tembra::test::ProcessorControlTest
{
protected:
    tembra::ui::FilterResponseInputs inputs()
    {
        tembra::ui::FilterResponseInputs in;
        in.cutoffHz = 1000.0;
        in.resonance = 0.4;
        in.state = tembra::ui::readFilterPreviewState(0, tembra::ui::StoredValueReader { *processor });
        return in;
    }

    // A NaN gap does not raise the result, because std::max keeps its first argument when the
    // comparison is false. Finiteness therefore needs its own check.
    static double largestDifference(const FilterResponseCurve& a, const FilterResponseCurve& b)
    {
        double most = 0.0;
        for (std::size_t i = 0; i < a.points.size(); ++i)
            most = std::max(most, static_cast<double>(std::abs(a.points[i].db - b.points[i].db)));
        return most;
    }
};
} // namespace

TEST_F(FilterResponseOverrides, StoredDesignSwitchesReachTheCurve)
{
    setPlain("filter1ModelV2", 4.0f); // "Formant"
    const auto plainCurve = tembra::ui::sampleFilterResponse(inputs());
    // With no design switch stored, the override path must draw the same curve as the plain one.
    EXPECT_LT(largestDifference(tembra::ui::sampleResponse(*processor, "filter1", inputs(), 0.0f), plainCurve), 1e-6);

    setPlain("filter1SpectrumP1V54", 1.0f);
    setPlain("filter1SpectrumP3V54", 1.5f);
    const auto vowel = tembra::ui::sampleResponse(*processor, "filter1", inputs(), 0.0f);
    EXPECT_GT(largestDifference(vowel, plainCurve), 1.0);

    const auto extras = tembra::ui::readFilterResponseExtras(*processor, "filter1", 1.0f);
    // The third vowel value comes from the P3 parameter: 1.5 times 2 to the power of 1 octave is
    // 3.
    EXPECT_FLOAT_EQ(extras.spectrumVowel[2], 3.0f) << "one octave up doubles the shift";
    EXPECT_GT(largestDifference(tembra::ui::sampleResponse(*processor, "filter1", inputs(), 1.0f), vowel), 0.5);
}

TEST_F(FilterResponseOverrides, ReverbFilterOnCleanMulti)
{
    setPlain("filter1ModelV2", 1.0f);
    const auto clean = tembra::ui::sampleResponse(*processor, "filter1", inputs(), 0.0f);
    setPlain("filter1ReverbP1V226", 1.0f);
    const auto reverb = tembra::ui::sampleResponse(*processor, "filter1", inputs(), 0.0f);
    EXPECT_GT(largestDifference(reverb, clean), 1.0);
    for (const auto& p : reverb.points)
        ASSERT_TRUE(std::isfinite(p.db));
}

TEST_F(FilterResponseOverrides, TheEffectiveReaderSeesWhatTheFramesAboveShow)
{
    setPlain("filter1ModelV2", 1.0f);
    juce::Component page, child;
    page.addChildComponent(child);
    const tembra::ui::EffectiveValueReader reader { *processor, child };
    // No frame is set on a parent yet, so the stored value shows through, and an unknown id reads
    // as 0.
    EXPECT_EQ(reader("filter1ModelV2"), 1.0f);
    EXPECT_EQ(reader("noSuchParameter"), 0.0f);
    juce::DynamicObject::Ptr frame = new juce::DynamicObject();
    frame->setProperty("filter1ModelV2", 2.0);
    // The frame goes on the parent although the reader holds the child, and it is set after the
    // reader was built, so the lookup has to climb the parents at reading time. Its 2 beats the
    // stored 1 and resolves to model 1.
    page.getProperties().set("tembraEffectiveFrame", juce::var(frame.get()));
    EXPECT_EQ(tembra::ui::readFilterPreviewState(0, reader).model, 1) << "a scene moves the model to Ladder";
}

TEST_F(FilterResponseOverrides, BypassStaysFlat)
{
    setPlain("filter1ModelV2", 1.0f);
    // Position 9 is bypass; the reverb and biquad switches set next would otherwise shape the
    // curve, so the level is compared with 0 exactly.
    setPlain("filter1ResponseV2", 9.0f);
    setPlain("filter1ReverbP1V226", 1.0f);
    setPlain("filter1BiquadP1V57", 1.0f);
    for (const auto& p : tembra::ui::sampleResponse(*processor, "filter1", inputs(), 0.0f).points)
        EXPECT_EQ(p.db, 0.0f);
}
