// Filter pair configuration as the voice applies it: centre cutoffs with key
// tracking, contour, vector frequency, comb design and reference mode; the
// stereo spread (and stereo off); resonance; default slopes; filters 3/4
// ignoring the voice frame but taking their additional modulation; skipping
// unchanged inputs; and finite settings for extreme records.
#include "tests/engine/voice/VoiceTestSupport.h"

#include "engine/modulation/AdditionalModDescriptor.h"
#include "tests/support/ModulationRoute.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string_view>
#include <vector>

namespace tembra
{
namespace
{
// The fields are filled by position in configure(), so their order must match its return
// statement. Cutoffs are in Hz, and the resonance is read from filter A's left channel.
struct Cutoffs
{
    float aLeft, aRight, bLeft, bRight, resonanceA;
};

// Modulation reaching filter A (and "Both"), in the frame's units: semitones,
// resonance, key-track offset. The voice gets them through routes from macro 1
// held at full scale.
struct FilterModulation
{
    // A field left at zero gets no route at all. The spread is in semitones, like the cutoffs.
    float cutoff1 = 0.0f, bothCutoff = 0.0f, resonance1 = 0.0f, bothResonance = 0.0f, keyTrack1 = 0.0f,
          spread1 = 0.0f;
};

class FilterPairFixture : public ::testing::Test
{
protected:
    // A fresh voice playing a note with a record whose filter A (and B) knob
    // cutoff (Hz), filter A resonance, spread and stereo switch are given, and
    // with the modulation routed in; the filters as its first sample set them.
    Cutoffs configure(const std::function<void(FilterPairParameters&)>& edit, double note, float knobHz,
                      float resonance = 0.0f, float spread = 0.0f, bool stereo = true,
                      const FilterModulation& modulation = {})
    {
        SynthVoiceParameters p;
        // The edit runs first, so the arguments below replace anything it writes to the cutoffs,
        // the resonance, or filter A's spread and stereo switch. Cases must pass those as
        // arguments.
        edit(p.filterPair12);
        p.filterPair12.cutoffHz = p.filterPair12.cutoffHzB = knobHz;
        p.filterPair12.resonance = resonance;
        p.filterPair12.cutoffSpread[0] = spread;
        p.filterPair12.stereoEnabled[0] = stereo;
        // Each amount is divided by what a full-scale route delivers: 60 semitones of cutoff, 2 of
        // key tracking, 24 semitones of spread. So 12 semitones become an amount of 0.2, which
        // macro 1 at 1.0 turns back into 12.
        const std::pair<ModDestination, float> routes[] = {
            { ModDestination::filter1Cutoff, modulation.cutoff1 / 60.0f },
            { ModDestination::bothFilterCutoff, modulation.bothCutoff / 60.0f },
            { ModDestination::filter1Resonance, modulation.resonance1 },
            { ModDestination::bothFilterResonance, modulation.bothResonance },
            { ModDestination::filter1KeyTrack, modulation.keyTrack1 / 2.0f },
            { ModDestination::filter1CutoffSpread, modulation.spread1 / 24.0f },
        };
        // Routes that are in use fill the slots from 0 without gaps.
        std::size_t slot = 0;
        for (const auto& [destination, amount] : routes)
            if (amount != 0.0f)
                p.modulationSlots[slot++] = test::route(ModSource::macro1, destination, amount);
        voice = test::makeVoice(48000.0, QualityMode::eco, p);
        const float macros[8] = { 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f };
        // The macros go in before the note starts, so the modulation is already there for the
        // first sample, after which the filters are read.
        voice->setChannelPerformanceModulators(0.0f, 0.0f, 0.0f, 0.0f, macros);
        voice->noteOn(static_cast<int>(note), 1.0f, 1, 1, -1.0, 0.0f, false, nullptr);
        test::render(*voice, 1);
        return { test::probe(*voice).filter1Left().currentCutoffHz(), test::probe(*voice).filter1Right().currentCutoffHz(),
                 test::probe(*voice).filter2Left().currentCutoffHz(), test::probe(*voice).filter2Right().currentCutoffHz(),
                 test::probe(*voice).filter1Left().currentResonance() };
    }

    // Kept after configure() returns so that a test can read telemetry or play the same note on.
    // The next configure() replaces it, so references to its filters must not be held across
    // calls.
    std::unique_ptr<Voice> voice;
};

struct CentreCase
{
    const char* name;
    // Applied before the knob is set, so an edit of the cutoff would have no effect.
    std::function<void(FilterPairParameters&)> edit;
    double note;
    float knob;
    double expected;
};

TEST_F(FilterPairFixture, CentreCutoffFollowsKnobKeyTrackingContourAndReference)
{
    // The contour law by hand: the cutoff becomes a position between 0 at 20 Hz and 1 at 20 kHz,
    // the contour is added, and the sum is turned back into Hz. For 1000 Hz the position is about
    // 0.578; adding 0.1 gives 0.678, or about 2030 Hz.
    const double contourExpected = [] {
        const double e = std::expm1(7.1);
        const double x = std::log1p((1000.0 - 20.0) / 19980.0 * e) / 7.1 + 0.1;
        return 20.0 + 19980.0 * std::expm1(7.1 * x) / e;
    }();
    const std::vector<CentreCase> cases = {
        { "knob", [](FilterPairParameters&) {}, 60.0, 1000.0f, 1000.0 },
        { "no key tracking ignores the note", [](FilterPairParameters&) {}, 96.0, 1000.0f, 1000.0 },
        { "full key tracking, an octave up", [](FilterPairParameters& p) { p.keyTracking = 1.0f; }, 72.0, 1000.0f, 2000.0 },
        { "half key tracking", [](FilterPairParameters& p) { p.keyTracking = 0.5f; }, 84.0, 1000.0f, 2000.0 },
        { "key centre moves the pivot",
          [](FilterPairParameters& p) {
              // Note 60 lies 12 semitones above the moved key centre, so full tracking doubles the
              // 1000 Hz knob. Against the usual centre of 60 it would not move.
              p.keyTracking = 1.0f;
              p.vectorKeyCenter[0] = 48.0f;
          },
          60.0, 1000.0f, 2000.0 },
        { "contour", [](FilterPairParameters& p) { p.contour[0] = 0.1f; }, 60.0, 1000.0f, contourExpected },
        { "contour far down stops at 20 Hz", [](FilterPairParameters& p) { p.contour[0] = -2.0f; }, 60.0, 1000.0f, 20.0 },
        { "vector frequency at 0.5",
          [](FilterPairParameters& p) {
              // The position replaces the knob: 5.7 octaves above 8.1758 Hz, the pitch of MIDI
              // note 0, is about 425 Hz, and the 5000 Hz knob plays no part.
              p.vectorFrequencyEnabled[0] = true;
              p.vectorFrequencyPosition[0] = 0.5f;
          },
          60.0, 5000.0f, 8.175799 * std::exp2(5.7) },
        { "comb design takes its own frequency",
          [](FilterPairParameters& p) {
              p.model = FilterModel::comb;
              // The third value is the comb's own frequency, so 300 Hz is expected in spite of the
              // knob at 5000 Hz.
              p.spectrumComb[0] = { 1.0f, 0.0f, 300.0f, 40.0f, 8000.0f, 0.0f };
          },
          60.0, 5000.0f, 300.0 },
        { "reference below 20 Hz is off", [](FilterPairParameters& p) { p.manualReferenceHz[0] = 19.0f; }, 60.0, 700.0f, 700.0 },
        { "knob at the reference keeps the tracked centre",
          [](FilterPairParameters& p) {
              // In reference mode the centre starts from the reference, and the knob only bends it
              // by its distance from there. At the reference that distance is zero, which leaves
              // 1000 Hz doubled by the key tracking of note 72.
              p.manualReferenceHz[0] = 1000.0f;
              p.keyTracking = 1.0f;
          },
          72.0, 1000.0f, 2000.0 },
        { "knob an octave below the reference halves the centre",
          [](FilterPairParameters& p) { p.manualReferenceHz[0] = 1000.0f; }, 60.0, 500.0f, 500.0 },
        { "knob at 20 Hz moves the centre to 20 Hz",
          [](FilterPairParameters& p) { p.manualReferenceHz[0] = 1000.0f; }, 60.0, 20.0f, 20.0 },
        { "reference below 400 Hz acts as 400",
          [](FilterPairParameters& p) { p.manualReferenceHz[0] = 100.0f; }, 60.0, 400.0f, 100.0 },
    };
    // Every case checks both channels, since without spread they must agree, and also the cutoff
    // the voice reports. The tolerance is relative: 0.2 Hz at 1000 Hz. In the last case the
    // reference of 100 Hz still sets the centre, while the bend counts from 400 Hz, so a knob at
    // 400 Hz leaves 100 Hz.
    for (const auto& c : cases)
    {
        const auto r = configure(c.edit, c.note, c.knob);
        SCOPED_TRACE(c.name);
        EXPECT_NEAR(r.aLeft, c.expected, c.expected * 2.0e-4);
        EXPECT_NEAR(r.aRight, c.expected, c.expected * 2.0e-4);
        EXPECT_NEAR(voice->getFilterCutoffs()[0], std::max(c.expected, 10.0), c.expected * 2.0e-4);
    }
}

// Reference mode through one voice's life: the knob crosses the reference
// (the bend's end moves between 20 Hz and 20 kHz), the reference moves and key
// tracking moves the centre before the bend; each state gives the law's
// cutoff, whatever the voice worked out before it.
TEST_F(FilterPairFixture, ReferenceBendFollowsTheReferenceTheEndAndTheCentreOverOneNote)
{
    struct Step
    {
        float reference, knob, keyTracking;
    };
    // Note 72 against the key centre 60: full key tracking doubles the centre.
    const Step steps[] = { { 1000.0f, 500.0f, 0.0f },  { 2000.0f, 500.0f, 0.0f },  { 1000.0f, 500.0f, 1.0f },
                           { 1000.0f, 4000.0f, 1.0f }, { 1000.0f, 4000.0f, 0.0f }, { 3000.0f, 4000.0f, 1.0f },
                           { 3000.0f, 700.0f, 1.0f } };
    // The expected cutoff worked out from the step alone, with no memory of earlier steps. It
    // handles key tracking of 0 or 1 only and leaves out the 400 Hz floor, which none of these
    // references reach.
    auto law = [](const Step& s) {
        const double centre = s.reference * (s.keyTracking > 0.0f ? 2.0 : 1.0);
        // The bend aims at the end of the range on the knob's side of the reference, so crossing
        // the reference swaps the target.
        const double end = s.knob < s.reference ? 20.0 : 20000.0;
        // The knob's share of the way from reference to end, in octaves, moves the centre by the
        // same share towards that end. For reference 1000, knob 500 and full tracking the share is
        // 1 / 5.64 = 0.177; the centre of 2000 lies 6.64 octaves above 20 Hz and falls by 1.18
        // octaves to about 884 Hz. Without tracking the result is simply the knob.
        return centre * std::exp2(std::log2(end / centre) * std::log2(double(s.knob) / s.reference) / std::log2(end / s.reference));
    };
    configure([](FilterPairParameters& p) { p.manualReferenceHz[0] = 1000.0f; }, 72.0, 500.0f);
    SynthVoiceParameters p;
    // All steps run on the one voice started above. A value kept from an earlier reference, end or
    // centre would show up as a wrong cutoff in a later step.
    for (const Step& s : steps)
    {
        SCOPED_TRACE(testing::Message() << "reference " << s.reference << ", knob " << s.knob << ", key tracking "
                                        << s.keyTracking);
        p.filterPair12.manualReferenceHz[0] = s.reference;
        p.filterPair12.cutoffHz = p.filterPair12.cutoffHzB = s.knob;
        p.filterPair12.keyTracking = s.keyTracking;
        voice->setParameters(p);
        // 9600 samples are 200 ms at 48 kHz.
        test::render(*voice, 9600); // the knob's smoother settles
        const double expected = law(s);
        EXPECT_NEAR(test::probe(*voice).filter1Left().currentCutoffHz(), expected, expected * 2.0e-4);
        EXPECT_NEAR(test::probe(*voice).filter1Right().currentCutoffHz(), expected, expected * 2.0e-4);
    }
}

struct SpreadCase
{
    const char* name;
    float spread;
    bool stereo;
    // In semitones, delivered by macro 1 and added to the spread above.
    float spreadModulation;
    double left, right;
};

TEST_F(FilterPairFixture, StereoSpreadPutsLeftAndRightApartAroundTheCentre)
{
    // The spread is the whole distance between the channels, half of it on each side. Twelve
    // semitones put left and right six away from 1000 Hz, at about 707 and 1414 Hz; the limit of
    // 24 gives one octave each way, 500 and 2000 Hz.
    const std::vector<SpreadCase> cases = {
        { "no spread", 0.0f, true, 0.0f, 1000.0, 1000.0 },
        { "twelve semitones", 12.0f, true, 0.0f, 1000.0 / std::sqrt(2.0), 1000.0 * std::sqrt(2.0) },
        { "negative spread swaps", -12.0f, true, 0.0f, 1000.0 * std::sqrt(2.0), 1000.0 / std::sqrt(2.0) },
        { "thirty acts as twenty-four", 30.0f, true, 0.0f, 500.0, 2000.0 },
        { "stereo off keeps both equal", 12.0f, false, 6.0f, 1000.0, 1000.0 },
        { "modulation adds to the spread", 6.0f, true, 6.0f, 1000.0 / std::sqrt(2.0), 1000.0 * std::sqrt(2.0) },
    };
    for (const auto& c : cases)
    {
        FilterModulation modulation;
        modulation.spread1 = c.spreadModulation;
        const auto r = configure([](FilterPairParameters&) {}, 60.0, 1000.0f, 0.0f, c.spread, c.stereo, modulation);
        SCOPED_TRACE(c.name);
        EXPECT_NEAR(r.aLeft, c.left, 0.05);
        EXPECT_NEAR(r.aRight, c.right, 0.05);
        EXPECT_NEAR(voice->getFilterCutoffs()[0], 1000.0, 0.05); // telemetry shows the centre
        // Filter B has no spread of its own.
        EXPECT_NEAR(r.bLeft, 1000.0, 0.05);
        EXPECT_NEAR(r.bRight, 1000.0, 0.05);
    }
    // Spread clamps to 10 Hz .. 20 kHz.
    const auto low = configure([](FilterPairParameters&) {}, 60.0, 12.0f, 0.0f, 24.0f);
    // Half of the 24 semitones is an octave, which would take the left channel from 12 Hz to 6 Hz
    // without the limit.
    EXPECT_FLOAT_EQ(low.aLeft, 10.0f);
}

TEST_F(FilterPairFixture, SwitchingStereoOnGlidesTheSpreadIn)
{
    // Stereo switched on during a note glides in over 20 ms: half-way through,
    // a 24-semitone spread puts the pair 12 semitones apart.
    configure([](FilterPairParameters&) {}, 60.0, 1000.0f, 0.0f, 24.0f, false);
    // With stereo off the 24-semitone spread is stored but has no effect yet, so the glide starts
    // from the centre.
    EXPECT_NEAR(test::probe(*voice).filter1Left().currentCutoffHz(), 1000.0, 0.05);
    // Starting from the voice's own record makes the stereo switch the only change, so nothing
    // else can move the cutoffs.
    SynthVoiceParameters p = voice->getParameters();
    p.filterPair12.stereoEnabled[0] = true;
    voice->setParameters(p);
    double previous = 1000.0;
    // 960 samples are the 20 ms of the glide at 48 kHz. Rendering them one at a time lets each
    // cutoff be compared with the one before.
    for (int i = 0; i < 960; ++i)
    {
        test::render(*voice, 1);
        const double left = test::probe(*voice).filter1Left().currentCutoffHz();
        ASSERT_LE(left, previous + 1.0e-3) << i; // the left cutoff only falls
        previous = left;
        // At index 479, 480 samples or 10 ms have been rendered. The channels are then 12
        // semitones apart, so each is half an octave from the centre.
        if (i == 479)
        {
            // Half the ramp, to within one control step.
            EXPECT_NEAR(std::log2(left / 1000.0), -0.5, 0.05);
            EXPECT_NEAR(std::log2(test::probe(*voice).filter1Right().currentCutoffHz() / 1000.0), 0.5, 0.05);
        }
    }
    EXPECT_NEAR(test::probe(*voice).filter1Left().currentCutoffHz(), 500.0, 0.05);
    EXPECT_NEAR(test::probe(*voice).filter1Right().currentCutoffHz(), 2000.0, 0.05);
}

TEST_F(FilterPairFixture, ModulationMovesCutoffAndResonance)
{
    FilterModulation modulation;
    modulation.cutoff1 = 12.0f;
    modulation.bothCutoff = 12.0f;
    modulation.resonance1 = 0.2f;
    modulation.bothResonance = 0.1f;
    auto r = configure([](FilterPairParameters&) {}, 60.0, 1000.0f, 0.3f, 0.0f, true, modulation);
    // Filter A adds its own 12 semitones to the 12 for both filters, and 24 semitones are two
    // octaves: 1000 to 4000 Hz.
    EXPECT_NEAR(r.aLeft, 4000.0, 0.5);
    EXPECT_NEAR(r.bLeft, 2000.0, 0.5); // filter B takes only "Both"
    // The knob and both routes add up: 0.3 + 0.2 + 0.1 = 0.6.
    EXPECT_NEAR(r.resonanceA, 0.6f, 1.0e-6);
    EXPECT_NEAR(voice->getFilterResonances()[0], 0.6f, 1.0e-6);

    modulation.keyTrack1 = 2.0f; // key-track offset, limited to 2 in all
    r = configure([](FilterPairParameters& p) { p.keyTracking = 1.0f; }, 66.0, 1000.0f, 0.9f, 0.0f, true, modulation);
    // Tracking of 1 + 2 is held at 2, so note 66, six semitones above the key centre, gives 12
    // semitones. The cutoff routes set earlier are still in place and add 24, making three
    // octaves, or 8000 Hz.
    EXPECT_NEAR(r.aLeft, 1000.0 * std::exp2((12.0 + 24.0) / 12.0), 1.0);
    // 0.9 + 0.2 + 0.1 would be 1.2, so this shows the upper limit of 1.
    EXPECT_FLOAT_EQ(r.resonanceA, 1.0f);

    // The comb design's fourth value is its resonance, in percent.
    r = configure(
        [](FilterPairParameters& p) {
            p.model = FilterModel::comb;
            p.spectrumComb[0] = { 1.0f, 0.0f, 300.0f, 40.0f, 8000.0f, 0.0f };
        },
        60.0, 5000.0f, 0.9f);
    // The design's 40 % replaces the knob's 0.9 rather than adding to it.
    EXPECT_NEAR(r.resonanceA, 0.4f, 1.0e-6);
}

TEST_F(FilterPairFixture, SlopeDefaultsToTwentyFourDecibelsForTheLadderOnly)
{
    // The default record: the clean model at 12 dB for both filters.
    configure([](FilterPairParameters&) {}, 60.0, 1000.0f);
    EXPECT_EQ(test::probe(*voice).filter1Left().currentModel(), FilterModel::clean);
    EXPECT_EQ(test::probe(*voice).filter2Right().currentModel(), FilterModel::clean);
    EXPECT_FALSE(test::probe(*voice).filter1Left().isSlope24());
    EXPECT_FALSE(test::probe(*voice).filter2Left().isSlope24());

    struct SlopeCase
    {
        FilterModel model;
        // The record's slope24 counts only when given is set. Otherwise the model decides, and of
        // the models tried here only the ladder gets 24 dB.
        bool given, slope24, expected;
    };
    // The second case asks for 24 dB without marking the slope as given and still gets 12. The
    // last two mark it, which overrides the model's default in both directions.
    const std::vector<SlopeCase> cases = {
        { FilterModel::ladder, false, false, true },
        { FilterModel::clean, false, true, false },
        { FilterModel::ota12, false, false, false },
        { FilterModel::ladder, true, false, false },
        { FilterModel::clean, true, true, true },
    };
    for (const auto& c : cases)
    {
        // Capturing c by reference is fine here because configure() calls the edit before it
        // returns.
        configure(
            [&](FilterPairParameters& p) {
                p.model = p.modelB = c.model;
                p.slopeGiven = p.slopeGivenB = c.given;
                p.slope24 = p.slope24B = c.slope24;
            },
            60.0, 1000.0f);
        EXPECT_EQ(test::probe(*voice).filter1Left().isSlope24(), c.expected) << static_cast<int>(c.model);
        EXPECT_EQ(test::probe(*voice).filter1Right().isSlope24(), c.expected);
        EXPECT_EQ(test::probe(*voice).filter2Left().isSlope24(), c.expected);
        EXPECT_EQ(test::probe(*voice).filter1Left().currentModel(), c.model);
        EXPECT_EQ(test::probe(*voice).filter2Right().currentModel(), c.model);
    }
}

// The row index added to additionalModFirstCode makes the destination code of a route. An unknown
// name gives -1, so callers check the result to catch a renamed row.
std::int32_t rowNamed(std::string_view name)
{
    for (std::size_t i = 0; i < additionalModDestinationDescriptors.size(); ++i)
        if (name == additionalModDestinationDescriptors[i].name)
            return static_cast<std::int32_t>(i);
    return -1;
}

// A voice playing middle C with filters 3/4 at 1 and 2 kHz, drive 2 and mix
// 0.5, "Both" cutoff (+24 semitones) and resonance (+1) routed from macro 1,
// and the given additional rows routed from it too; after its first sample.
std::unique_ptr<Voice> filter34Voice(const std::vector<std::pair<const char*, float>>& additional)
{
    SynthVoiceParameters p;
    p.filter34Input = 1;
    p.sourceFilter3Cutoff = 1000.0f;
    p.sourceFilter4Cutoff = 2000.0f;
    p.sourceFilter3Resonance = 0.0f;
    p.sourceFilter4Resonance = 0.0f;
    p.filterPair34.drive = 2.0f;
    p.filterPair34.mix = 0.5f;
    // An amount of 0.4 at 60 semitones full scale is the +24 semitones. If filters 3/4 followed
    // the voice frame, their cutoffs would be two octaves higher.
    p.modulationSlots[0] = test::route(ModSource::macro1, ModDestination::bothFilterCutoff, 0.4f);
    p.modulationSlots[1] = test::route(ModSource::macro1, ModDestination::bothFilterResonance, 1.0f);
    // Slots 0 and 1 already hold the two routes for both filters.
    std::size_t slot = 2;
    for (const auto& [name, value] : additional)
    {
        const std::int32_t row = rowNamed(name);
        // An EXPECT rather than an ASSERT, because a fatal GoogleTest assertion can only be used
        // in a function that returns void.
        EXPECT_GE(row, 0) << name;
        p.modulationSlots[slot++] =
            test::route(ModSource::macro1, static_cast<ModDestination>(additionalModFirstCode + row), value);
    }
    auto voice = test::makeVoice(48000.0, QualityMode::eco, p);
    const float macros[8] = { 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f };
    voice->setChannelPerformanceModulators(0.0f, 0.0f, 0.0f, 0.0f, macros);
    voice->noteOn(60, 1.0f, 1, 1, -1.0, 0.0f, false, nullptr);
    test::render(*voice, 1);
    return voice;
}

TEST(FilterPair34, IgnoresTheVoiceFrameButTakesItsAdditionalModulation)
{
    auto voice = filter34Voice({});
    // In this array entries 0 and 1 belong to filter 3 and entries 2 and 3 to filter 4. The
    // cutoffs stay at their knobs although "Both" cutoff and resonance are routed at the same
    // time.
    EXPECT_NEAR(test::probe(*voice).filters34()[0].currentCutoffHz(), 1000.0f, 0.1f);
    EXPECT_NEAR(test::probe(*voice).filters34()[3].currentCutoffHz(), 2000.0f, 0.1f);
    EXPECT_NEAR(test::probe(*voice).filters34()[0].currentResonance(), 0.0f, 1.0e-6f);
    EXPECT_NEAR(test::probe(*voice).filter34Drive()[0], 2.0f, 1.0e-5f);

    // "Filter 3 Cutoff" 0.1 is one octave; drive x 2^(4 v); mix + v.
    voice = filter34Voice({ { "Filter 3 Cutoff", 0.1f },
                            { "Filter 3 Drive", 0.25f },
                            { "Filter 3 Mix", 0.25f },
                            { "Filter 4 Resonance", 0.5f } });
    // 1000 Hz goes up by the one octave. The next check reads filter 3's other channel, which must
    // take the same modulation.
    EXPECT_NEAR(test::probe(*voice).filters34()[0].currentCutoffHz(), 2000.0f, 0.2f);
    EXPECT_NEAR(test::probe(*voice).filters34()[1].currentCutoffHz(), 2000.0f, 0.2f);
    // 2 x 2^(4 x 0.25) = 4.
    EXPECT_NEAR(test::probe(*voice).filter34Drive()[0], 4.0f, 1.0e-5f);
    EXPECT_NEAR(test::probe(*voice).filter34Mix()[0], 0.75f, 1.0e-6f);
    EXPECT_NEAR(test::probe(*voice).filters34()[2].currentResonance(), 0.5f, 1.0e-6f);

    // Cutoff modulation stops at 20 kHz.
    voice = filter34Voice({ { "Filter 3 Cutoff", 1.0f } });
    // At one octave per 0.1, a full-scale route asks for ten octaves, about 1 MHz, far beyond the
    // limit.
    EXPECT_NEAR(test::probe(*voice).filters34()[0].currentCutoffHz(), 20000.0f, 2.0f);
}

TEST(FilterPair34, OutputGainFollowsOutputLevelAndContour)
{
    SynthVoiceParameters p;
    p.filter34Input = 1;
    p.filterPair34.outputGain = { 0.5f, 1.0f };
    // With a level of -1, the first filter's gain of 0.5 comes through unchanged. For the second,
    // 4 x 0.5 squared is 1, so its gain stays at 1.
    p.filterPair34.vectorOutputLevel = { -1.0f, 0.5f }; // 4 x 0.25 = unity
    auto voice = test::makeVoice(48000.0, QualityMode::eco, p);
    voice->noteOn(60, 1.0f, 1, 1, -1.0, 0.0f, false, nullptr);
    test::render(*voice, 1);
    EXPECT_FLOAT_EQ(test::probe(*voice).filter34OutputGain()[0], 0.5f);
    EXPECT_FLOAT_EQ(test::probe(*voice).filter34OutputGain()[1], 1.0f);

    // A contour of 0 leaves the gain; a positive contour raises a quiet gain.
    p.filterPair34.vectorOutputLevel = { -1.0f, -1.0f };
    p.filterPair34.outputGain = { 0.1f, 0.1f };
    // Both filters get the same gain of 0.1 and only the second a contour, so the first serves as
    // the control.
    p.filterPair34.levelContour = { 0.0f, 0.3f };
    voice = test::makeVoice(48000.0, QualityMode::eco, p);
    voice->noteOn(60, 1.0f, 1, 1, -1.0, 0.0f, false, nullptr);
    test::render(*voice, 1);
    EXPECT_FLOAT_EQ(test::probe(*voice).filter34OutputGain()[0], 0.1f);
    EXPECT_GT(test::probe(*voice).filter34OutputGain()[1], 0.1f);
    // The law by hand.
    const double x = (20.0 * std::log10(0.1) + 70.0) / 82.0;
    // x becomes a position on a curve, about 0.375, and the contour adds 0.3 to it. The clamp
    // keeps the result within -70 to +12 dB.
    const double y = std::clamp(0.3 - 0.5 * std::log1p(x * std::expm1(-2.0)), 0.0, 1.0);
    // The inverse of the curve above. A position of 0.675 gives about +0.2 dB, a gain near 1.03.
    const double expected = std::pow(10.0, (82.0 * std::expm1(-2.0 * y) / std::expm1(-2.0) - 70.0) / 20.0);
    EXPECT_NEAR(test::probe(*voice).filter34OutputGain()[1], expected, 1.0e-6);
}

TEST(FilterPairSkipping, TheSetUpFollowsEveryChangeAsTheReferenceDoes)
{
    // A voice that may skip unchanged control blocks and one that runs every
    // step: after each change (by intake, by a route's source, by a new
    // additional row) the filters agree bit for bit.
    SynthVoiceParameters p;
    p.filterPair12.cutoffHz = 1000.0f;
    p.modulationSlots[0] = test::route(ModSource::macro1, ModDestination::filter1Cutoff, 0.2f);
    ASSERT_GE(rowNamed("Filter 1 Contour"), 0);
    p.modulationSlots[1] = test::route(
        ModSource::macro2, static_cast<ModDestination>(additionalModFirstCode + rowNamed("Filter 1 Contour")), 0.5f);
    std::unique_ptr<Voice> voices[2] = { test::makeVoice(48000.0, QualityMode::eco, p),
                                         test::makeVoice(48000.0, QualityMode::eco, p) };
    // Switched off before anything is rendered, so this voice works through every control block
    // and the skip count checked at the end must be zero.
    voices[1]->setControlSkipping(false);
    float macros[8] = {};
    struct Step
    {
        const char* name;
        // Each change goes to both voices, and model changes are also kept in p for comparison.
        // The changes add up: a macro raised in one step stays up in the later ones.
        std::function<void()> change;
    };
    const Step steps[] = {
        { "note on", [] {} },
        { "model by intake, cutoffs unchanged",
          [&] {
              // The model changes while every cutoff stays the same. Skipping that looked only at
              // the cutoffs would leave the old model running.
              p.filterPair12.model = FilterModel::ladder;
              for (auto& v : voices)
                  v->setParameters(p);
          } },
        { "macro moves the cutoff",
          [&] {
              // The route's amount of 0.2 is 12 semitones, one octave up from 1000 Hz. The
              // parameter record is not sent again, so the voice must notice the new source value
              // by itself.
              macros[0] = 1.0f;
              for (auto& v : voices)
                  v->setChannelPerformanceModulators(0.0f, 0.0f, 0.0f, 0.0f, macros);
          } },
        { "an additional row appears",
          [&] {
              // The contour route has been in the record from the start, but with macro 2 at zero.
              // This step is the first to give it a value.
              macros[1] = 1.0f;
              for (auto& v : voices)
                  v->setChannelPerformanceModulators(0.0f, 0.0f, 0.0f, 0.0f, macros);
          } },
        { "model by intake again", [&] {
              p.filterPair12.model = FilterModel::ota12;
              for (auto& v : voices)
                  v->setParameters(p);
          } },
    };
    for (auto& v : voices)
        v->noteOn(60, 1.0f, 1, 1, -1.0, 0.0f, false, nullptr);
    std::vector<float> cutoffs;
    for (const Step& step : steps)
    {
        SCOPED_TRACE(step.name);
        step.change();
        // 2048 samples are about 43 ms, so the voices run on well after the change before they are
        // compared.
        for (auto& v : voices)
            test::render(*v, 2048);
        const auto& a = test::probe(*voices[0]).filter1Left();
        const auto& b = test::probe(*voices[1]).filter1Left();
        EXPECT_EQ(a.currentModel(), b.currentModel());
        EXPECT_EQ(a.currentModel(), p.filterPair12.model);
        // Exact equality on purpose: skipping may only leave out work whose result would be the
        // same, so no tolerance is allowed.
        EXPECT_EQ(a.currentCutoffHz(), b.currentCutoffHz());
        EXPECT_EQ(a.currentResonance(), b.currentResonance());
        EXPECT_EQ(voices[0]->getFilterCutoffs()[0], voices[1]->getFilterCutoffs()[0]);
        cutoffs.push_back(a.currentCutoffHz());
    }
    EXPECT_EQ(voices[1]->getControlBlockCounts().skipped, 0u);
    // Entries match the steps by index: 1 is the first model change, 2 the macro and 3 the contour
    // row. These checks show that the cutoff really moved, since two voices that both ignored a
    // change would agree as well.
    EXPECT_NEAR(cutoffs[1], 1000.0f, 0.2f);
    EXPECT_NEAR(cutoffs[2], 2000.0f, 0.4f); // +12 semitones from macro 1
    EXPECT_GT(std::abs(cutoffs[3] - cutoffs[2]), 10.0f); // the contour row moved it
}

TEST_F(FilterPairFixture, ExtremeRecordsGiveFiniteSettings)
{
    const float bad[] = { NAN, INFINITY, -INFINITY, 1.0e30f, -1.0e30f };
    for (float v : bad)
    {
        // The modulation at the routes' far ends, in the value's direction.
        const float side = v < 0.0f ? -1.0f : 1.0f;
        FilterModulation modulation;
        // 60 and 24 are the full scales that configure() divides by, so these routes get an amount
        // of exactly 1 or -1.
        modulation.cutoff1 = 60.0f * side;
        modulation.spread1 = 24.0f * side;
        modulation.bothResonance = side;
        const auto r = configure(
            [v](FilterPairParameters& p) {
                p.contour = { v, v };
                p.manualReferenceHz = { v, v };
                p.keyTracking = v;
                p.vectorKeyCenter = { v, v };
                p.loopDrive = { v, v };
                p.phaseFeedback = { v, v };
                // One index too high and one negative, so both ends of the kernel range are tried.
                // The checks below expect them to be held at 14 and 0.
                p.vectorKernel = { 99, -5 };
                p.allpassStages = { 100000, -3 };
                p.spectrumComb[1] = { 1.0f, v, v, v, v, v };
                p.model = FilterModel::comb;
                p.modelB = FilterModel::formant;
            },
            v > 0.0f ? 127.0 : 0.0, 1000.0f, 0.5f, v, true, modulation);
        SCOPED_TRACE(v);
        // The spread argument is the bad value too, so the left and right cutoffs of filter A are
        // worked out from it as well.
        for (float c : { r.aLeft, r.aRight, r.bLeft, r.bRight, r.resonanceA })
            EXPECT_TRUE(std::isfinite(c));
        EXPECT_TRUE(std::isfinite(voice->getFilterCutoffs()[0]));
        EXPECT_TRUE(std::isfinite(voice->getFilterCutoffs()[1]));
        EXPECT_EQ(test::probe(*voice).filter1Left().vectorKernelIndex(), 14);
        EXPECT_EQ(test::probe(*voice).filter2Left().vectorKernelIndex(), 0);
        // Finite settings alone do not prove finite sound, so the same voice plays on for 256
        // samples and each one is checked.
        const auto out = test::render(*voice, 256);
        for (std::size_t i = 0; i < out.left.size(); ++i)
            ASSERT_TRUE(std::isfinite(out.left[i]) && std::isfinite(out.right[i])) << i;
    }
}
} // namespace
} // namespace tembra
