// A host automating filter settings: a new parameter record every host block,
// the filter smoothers gliding all the time, and LFOs on the cutoffs. Control
// blocks whose only moved inputs are the filter smoothers take a shorter path
// (only the filters are retuned), filter updates whose only moved inputs are
// the cutoff knobs and the cutoff modulation retune from the plan of the last
// configuration, and the cutoff law keeps its powers of two with their arguments.
// These tests render the same automation through a voice that takes it and
// through one that runs every control block in full, and require the same
// samples and the same filter state bit for bit; and they check that a
// setting handed over after a settled stretch reaches the filters.
#include "engine/modulation/AdditionalModDescriptor.h"
#include "tests/engine/voice/VoiceTestSupport.h"
#include "tests/support/ModulationRoute.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <vector>

namespace
{
using namespace tembra;

using Edit = std::function<void(SynthVoiceParameters&)>;
using Automation = std::function<void(SynthVoiceParameters&, int block)>;

// One automation script. The setup edits the record before the voice is built, and the same record
// then goes through automate before each host block, so edits add up over the render. The two
// flags only switch on a lower bound for the counters: a case with a flag at false may still take
// that path, and its samples and states are compared all the same.
struct Case
{
    const char* name;
    Edit setup;
    Automation automate;      // runs before every host block
    bool retunes = true;      // filter updates retune from the plan
    bool filterBlocks = true; // control blocks take the filter path (the frame stands)
    std::function<void(Voice&, int block)> play = [](Voice&, int) {}; // after the hand-over
};

// A sawtooth over the host blocks. With from 600, step 90 and the default period, block 0 gives
// 600, block 39 gives 4110 and block 40 falls back to 600, so the smoothers meet small steps as
// well as one large jump.
float sweep(int block, float from, float step, int period = 40)
{
    return from + step * static_cast<float>(block % period);
}

// Additional destinations are numbered by their place in the parameter table, counted from the
// first additional code, so the cases can name a parameter instead of a number.
ModDestination additional(const char* name)
{
    return static_cast<ModDestination>(additionalModFirstCode + additionalModParameterIndex(name));
}

const Automation cutoffSweep = [](SynthVoiceParameters& p, int b) { p.filterPair12.cutoffHz = sweep(b, 600.0f, 90.0f); };

// The cases go from the plain cutoff sweep to settings that prevent a retune or move the frame.
// The loop at the end gives all of them the same filter routing.
std::vector<Case> cases()
{
    std::vector<Case> c;
    c.push_back({ "cutoff", [](SynthVoiceParameters&) {}, cutoffSweep });
    c.push_back({ "cutoff and resonance of both filters",
        [](SynthVoiceParameters&) {},
        [](SynthVoiceParameters& p, int b)
        {
            // The periods 40, 17, 23 and 11 let the four knobs fall back in different blocks
            // within the 48 of a render, so a jump of one meets steady steps of the others.
            p.filterPair12.cutoffHz = sweep(b, 3000.0f, -60.0f);
            p.filterPair12.cutoffHzB = sweep(b, 400.0f, 150.0f, 17);
            p.filterPair12.resonance = sweep(b, 0.1f, 0.03f, 23);
            p.filterPair12.resonanceB = sweep(b, 0.7f, -0.02f, 11);
        },
        false }); // the resonance smoothers glide too
    c.push_back({ "key tracking",
        [](SynthVoiceParameters& p) { p.filterPair12.keyTracking = 0.5f; },
        [](SynthVoiceParameters& p, int b)
        {
            cutoffSweep(p, b);
            // The 0.5 of the setup holds only until the first hand-over: block 0 already sets 0
            // here, so the tracking starts with a glide.
            p.filterPair12.keyTracking = sweep(b, 0.0f, 0.15f, 13);
            p.filterPair12.keyTrackingB = sweep(b, 1.0f, -0.1f, 7);
        } });
    c.push_back({ "key tracking under pitch bend and glide",
        [](SynthVoiceParameters& p) { p.filterPair12.keyTracking = 1.0f; },
        cutoffSweep, true, true,
        [](Voice& v, int b)
        {
            // Bends come in blocks 4, 13, 22, 31 and 40, with 1, 0.75, 0.5, 0.25 and 0 semitones.
            // Through the key tracking they move the cutoff from the pitch side while the knob
            // moves it too.
            if (b % 9 == 4)
                v.setPitchBendSemitones(0.25f * static_cast<float>(b % 5));
            if (b == 20)
                v.setGlideTarget(55.0, 0.05f);
        } });
    c.push_back({ "model and mode switches",
        [](SynthVoiceParameters&) {},
        [](SynthVoiceParameters& p, int b)
        {
            cutoffSweep(p, b);
            const FilterModel models[] = { FilterModel::clean, FilterModel::ladder, FilterModel::comb,
                                           FilterModel::formant, FilterModel::ota12 };
            const FilterMode modes[] = { FilterMode::lowPass, FilterMode::bandPass, FilterMode::highPass };
            // The switches come at intervals of 5, 3, 7 and 4 blocks, so they mostly fall in
            // different blocks and now and then together, as mode and slope do in block 12. Both
            // flags stay true: between the hand-overs enough control blocks have to take the short
            // paths.
            p.filterPair12.model = models[(b / 5) % 5];
            p.filterPair12.mode = modes[(b / 3) % 3];
            p.filterPair12.modeB = modes[(b / 7) % 3];
            p.filterPair12.slope24 = (b / 4) % 2 == 1;
            p.filterPair12.slopeGiven = true;
        } });
    c.push_back({ "drive",
        [](SynthVoiceParameters&) {},
        [](SynthVoiceParameters& p, int b)
        {
            cutoffSweep(p, b);
            // The flags stay true here: a moving drive must not keep the cutoffs from being
            // retuned, unlike a moving resonance or spread.
            p.filterPair12.drive = sweep(b, 1.0f, 0.4f, 9);
            p.filterPair12.driveB = sweep(b, 2.0f, 0.3f, 5);
        } });
    c.push_back({ "stereo spread",
        [](SynthVoiceParameters& p) { p.filterPair12.stereoEnabled = { true, true }; },
        [](SynthVoiceParameters& p, int b)
        {
            cutoffSweep(p, b);
            p.filterPair12.cutoffSpread = { sweep(b, -6.0f, 1.5f, 9), sweep(b, 3.0f, -0.5f, 13) };
            // Filter 2 changes between stereo and mono every six blocks while its spread goes on
            // moving, so its right side has to pick up the right tuning when it comes back.
            p.filterPair12.stereoEnabled[1] = (b / 6) % 2 == 0;
        },
        false }); // the spread smoothers glide too
    c.push_back({ "contour, reference mode and vector frequency",
        [](SynthVoiceParameters& p)
        {
            p.filterPair12.contour[0] = 0.2f;
            p.filterPair12.manualReferenceHz[1] = 900.0f;
        },
        [](SynthVoiceParameters& p, int b)
        {
            cutoffSweep(p, b);
            p.filterPair12.cutoffHzB = sweep(b, 200.0f, 400.0f, 31);
            // Off for blocks 0 to 9, on for 10 to 19 and so on. The cutoff sweep runs on
            // underneath, so each switch finds a knob that has moved since the last one.
            p.filterPair12.vectorFrequencyEnabled[0] = (b / 10) % 2 == 1;
            p.filterPair12.vectorFrequencyPosition[0] = sweep(b, 0.2f, 0.05f, 7);
        } });
    c.push_back({ "contour resonance and graphic filter",
        [](SynthVoiceParameters& p)
        {
            p.filterPair12.resonanceCurve = { true, true };
            p.filterPair12.graphicFilter[1].enabled = true;
        },
        [](SynthVoiceParameters& p, int b)
        {
            cutoffSweep(p, b);
            // The resonance moves in every block, from 0.2 up to 0.8 and back, so this case asks
            // only for filter blocks and not for retunes.
            p.filterPair12.resonance = sweep(b, 0.2f, 0.1f, 7);
        },
        false });
    c.push_back({ "filters 3 and 4",
        [](SynthVoiceParameters& p)
        {
            p.filter34Input = 1;
            p.sourceFilter = { 3, 3, 3, 3, 3, 3 };
        },
        [](SynthVoiceParameters& p, int b)
        {
            cutoffSweep(p, b);
            // The second pair moves against the first: its cutoff falls from 5000 towards 1100
            // while that of filter 1 rises. Its moving resonance does not lift the demand for
            // retunes.
            p.filterPair34.cutoffHz = sweep(b, 5000.0f, -100.0f);
            p.filterPair34.resonance = sweep(b, 0.3f, 0.05f, 9);
        } });
    // The circuit models, two at a time, with their circuit settings away from
    // the defaults; the last case also moves those settings now and then.
    struct CircuitPair
    {
        const char* name;
        FilterModel a, b;
    };
    static const CircuitPair circuitPairs[] = {
        { "circuit models state variable and palisade", FilterModel::stateVariable, FilterModel::palisade },
        { "circuit models contour and cinder", FilterModel::contour, FilterModel::cinder },
        { "circuit models compass and prism", FilterModel::compass, FilterModel::prism },
        { "circuit models low-high balance and state variable", FilterModel::lowHighBalance, FilterModel::stateVariable },
    };
    for (const auto& pair : circuitPairs)
        c.push_back({ pair.name,
            [pair](SynthVoiceParameters& p)
            {
                p.filterPair12.model = pair.a;
                p.filterPair12.modelB = pair.b;
                p.filterPair12.modeB = FilterMode::bandPass;
                p.filterPair12.resonance = 0.6f;
                p.filterPair12.circuit = { 0.3f, 0.7f, 1, 2 };
                p.filterPair12.circuitB = { 0.8f, 0.2f, 2, 3 };
                // This holds only for the last pair. The first pair has the state variable model
                // as its first filter, so it stays without spread.
                if (pair.b == FilterModel::stateVariable)
                {
                    // Left and right apart: each side's right filter tunes on its own.
                    p.filterPair12.stereoEnabled = { true, true };
                    p.filterPair12.cutoffSpread = { 4.0f, -3.0f };
                }
            },
            [](SynthVoiceParameters& p, int b)
            {
                cutoffSweep(p, b);
                p.filterPair12.cutoffHzB = sweep(b, 300.0f, 110.0f, 13);
            } });
    c.push_back({ "circuit settings moving under a cutoff sweep",
        [](SynthVoiceParameters& p)
        {
            p.filterPair12.model = FilterModel::compass;
            p.filterPair12.modelB = FilterModel::palisade;
        },
        [](SynthVoiceParameters& p, int b)
        {
            cutoffSweep(p, b);
            // Dividing the block number first holds a value for several blocks: the first setting
            // stays at 0.1 for blocks 0 to 5, then goes to 0.3, 0.5 and 0.7. Changes thus
            // alternate with stretches in which only the cutoff moves and the plan can be used
            // again.
            p.filterPair12.circuit = { sweep(b / 6, 0.1f, 0.2f, 4), 0.5f, (b / 10) % 3, 0 };
            p.filterPair12.circuitB = { 0.4f, sweep(b / 5, 0.0f, 0.3f, 3), 0, (b / 8) % 4 };
            p.filterPair12.mode = (b / 12) % 2 == 0 ? FilterMode::lowPass : FilterMode::highPass;
        } });
    // The LFO changes the control frame, so the filter path is not asked for. Cutoff modulation is
    // still something a retune takes in, so the retunes are.
    c.push_back({ "LFO on both cutoffs (the frame moves)",
        [](SynthVoiceParameters& p)
        { p.modulationSlots[0] = test::route(ModSource::lfo1, ModDestination::bothFilterCutoff, 0.4f); },
        cutoffSweep, true, false });
    c.push_back({ "LFOs on filter 1 and filter 2 cutoffs, key tracking and spread",
        [](SynthVoiceParameters& p)
        {
            p.modulationSlots[0] = test::route(ModSource::lfo1, ModDestination::filter1Cutoff, 0.3f);
            p.modulationSlots[1] = test::route(ModSource::lfo2, ModDestination::filter2Cutoff, -0.2f);
            p.filterPair12.keyTracking = 0.7f;
            p.filterPair12.stereoEnabled = { true, false };
            p.filterPair12.cutoffSpread = { 5.0f, 0.0f };
        },
        [](SynthVoiceParameters& p, int b) { p.filterPair12.cutoffHzB = sweep(b, 900.0f, 70.0f); }, true, false });
    // Routes that rewrite the pair record every control block: the cutoff
    // knob alone (the settings stand), and a setting the filters read.
    c.push_back({ "LFO routed to the cutoff knob of filter 2",
        [](SynthVoiceParameters& p)
        {
            p.filterPair12.modelB = FilterModel::palisade;
            p.modulationSlots[0] = test::route(ModSource::lfo1, additional("filter2CutoffHz"), 0.3f);
        },
        cutoffSweep, false, false });
    c.push_back({ "LFO routed to the low-high balance",
        [](SynthVoiceParameters& p)
        {
            p.filterPair12.model = FilterModel::lowHighBalance;
            // One LFO moves the balance and a cutoff together. A retune that looked only at the
            // cutoff would keep a stale balance, and the bits would differ.
            p.modulationSlots[0] = test::route(ModSource::lfo1, additional("filter1LowHighBalanceV2"), 0.4f);
            p.modulationSlots[1] = test::route(ModSource::lfo1, additional("filter2CutoffHz"), 0.2f);
        },
        cutoffSweep, false, false });
    c.push_back({ "LFO on the resonance (every update in full)",
        [](SynthVoiceParameters& p)
        { p.modulationSlots[0] = test::route(ModSource::lfo1, ModDestination::filter1Resonance, 0.4f); },
        cutoffSweep, false, false });
    for (auto& k : c)
    {
        // The setup is copied before k.setup is replaced, so the new function calls the old one
        // and not itself.
        const Edit setup = k.setup;
        k.setup = [setup](SynthVoiceParameters& p)
        {
            // The routing is set before the case's own setup, so a case can still override it.
            p.filterRoute = { 2, 2, 2, 2, 2, 2 }; // both filters hear every source
            setup(p);
        };
    }
    return c;
}

// What one render leaves for the comparison. The states are kept per host block, so a difference
// can be placed in time even where it has not reached the output, and the counters tell which
// paths the voice took.
struct Result
{
    std::vector<float> left, right;
    std::vector<std::vector<unsigned char>> states; // after every host block
    std::uint64_t filterBlocks = 0, retunes = 0;
};

// Appends the raw bytes of a value, so that comparing two states is a comparison of bits: 0.0 and
// -0.0 count as different, and equal NaN patterns as equal. It suits plain values only, since
// padding or pointers in a type would be compared too.
template <typename T> void append(std::vector<unsigned char>& out, const T& value)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(&value);
    out.insert(out.end(), bytes, bytes + sizeof(T));
}

// Collects cutoff, resonance and model of all eight filters, then the values the voice keeps
// around them. The order is fixed, so two states can be compared as wholes. The control countdown
// is included so that both voices also have to stand at the same point within a control block.
std::vector<unsigned char> filterState(const Voice& v)
{
    std::vector<unsigned char> out;
    const std::array<const CharacterFilter*, 8> filters { &test::probe(v).filter1Left(),  &test::probe(v).filter1Right(), &test::probe(v).filter2Left(),
                                                          &test::probe(v).filter2Right(), &test::probe(v).filters34()[0], &test::probe(v).filters34()[1],
                                                          &test::probe(v).filters34()[2], &test::probe(v).filters34()[3] };
    for (const CharacterFilter* f : filters)
    {
        append(out, f->currentCutoffHz());
        append(out, f->currentResonance());
        append(out, f->currentModel());
    }
    append(out, v.getFilterCutoffs());
    append(out, v.getFilterResonances());
    append(out, test::probe(v).filter34OutputGain());
    append(out, test::probe(v).filter34Drive());
    append(out, test::probe(v).filter34Mix());
    append(out, test::probe(v).controlFrame());
    append(out, test::probe(v).motionWobble());
    append(out, test::probe(v).controlCountdown());
    return out;
}

// Plays one case on one voice, with or without the shortcuts. Everything else is the same in both
// renders, so a difference can come only from the shorter paths.
Result render(const Case& k, QualityMode quality, int blockSize, bool shortcuts)
{
    SynthVoiceParameters p;
    k.setup(p);
    auto voice = test::makeVoice(48000.0, quality, p);
    // Set before the note starts, so the reference runs in full from its first control block.
    voice->setControlSkipping(shortcuts);
    voice->noteOn(50, 0.8f, 1, 1, -1.0, 0.0f, false, nullptr);
    constexpr int blocks = 48;
    // The buffers start at zero because a voice adds to the span it is given, and each host block
    // gets a range of its own.
    Result out { std::vector<float>(static_cast<std::size_t>(blocks * blockSize)),
                 std::vector<float>(static_cast<std::size_t>(blocks * blockSize)), {}, 0 };
    for (int b = 0; b < blocks; ++b)
    {
        // The order is that of a host: edit the record, hand it over, play bends or glides, then
        // render. The state is taken after the block, when the new settings have been at work.
        k.automate(p, b);
        voice->setParameters(p);
        k.play(*voice, b);
        const auto at = static_cast<std::size_t>(b * blockSize);
        voice->renderBlock(out.left.data() + at, out.right.data() + at, blockSize);
        out.states.push_back(filterState(*voice));
    }
    out.filterBlocks = voice->getControlBlockCounts().filterBlocks;
    out.retunes = voice->getControlBlockCounts().filterRetunes;
    return out;
}

} // namespace

TEST(VoiceFilterRetune, AutomatedFiltersEqualFullControlBlocksBitForBit)
{
    struct Run
    {
        QualityMode quality;
        int blockSize;
    };
    // Blocks of 100 and 37 are not multiples of 8, so hand-overs also fall in the middle of a
    // control block, and each quality runs with a different block size.
    const Run runs[] = { { QualityMode::normal, 256 }, { QualityMode::eco, 100 }, { QualityMode::high, 37 } };
    for (const auto& k : cases())
        for (const auto& run : runs)
        {
            SCOPED_TRACE(testing::Message() << k.name << ", quality " << int(run.quality) << ", blocks of " << run.blockSize);
            const Result full = render(k, run.quality, run.blockSize, false);
            const Result lean = render(k, run.quality, run.blockSize, true);
            // Both counters have to be 0 here, or the reference would have used the very paths it
            // is there to check.
            EXPECT_EQ(full.filterBlocks, 0u);
            EXPECT_EQ(full.retunes, 0u);
            // Most control blocks (all but the one after each hand-over, the
            // note's first and those of a glide or a bend).
            const auto controlBlocks = static_cast<std::uint64_t>(full.left.size() / 8);
            if (k.filterBlocks)
            {
                // A control block is counted as 8 host samples: 48 blocks of 256 make 1536, so
                // more than 384 have to take the path. With blocks of 37 there are 222 and the
                // bound is 55. A quarter leaves room for the full control blocks after the
                // hand-overs, which weigh more the shorter the host blocks are.
                EXPECT_GT(lean.filterBlocks, controlBlocks / 4);
            }
            if (k.retunes)
            {
                EXPECT_GT(lean.retunes, controlBlocks / 4);
            }
            // Two silent renders would be equal as well, so the reference has to be audible.
            EXPECT_GT(test::rms(full.left, 0, full.left.size()), 1.0e-3);
            ASSERT_EQ(test::firstDifference(lean.left, lean.right, full.left, full.right), -1);
            ASSERT_EQ(lean.states.size(), full.states.size());
            // The states are compared in order and the first mismatch ends the test, so the
            // message names the earliest block that went wrong.
            for (std::size_t b = 0; b < full.states.size(); ++b)
                ASSERT_TRUE(lean.states[b] == full.states[b]) << "state after block " << b;
        }
}

// Skipping is left as the voice has it by default, and the models are read through the probe
// straight after the hand-over.
TEST(VoiceFilterRetune, SettingsHandedOverAfterASettledStretchReachTheFilters)
{
    // A settled voice renders long stretches whose control blocks are skipped;
    // a record handed over then must reach the filters at once, not only when
    // a cutoff moves.
    struct Change
    {
        const char* name;
        Edit edit;
        FilterModel model1, model2;
    };
    // Each row names the expected model of both filters, so the filter that was not edited is
    // checked too: it has to stay clean.
    const Change changes[] = {
        { "model of filter 1", [](SynthVoiceParameters& p) { p.filterPair12.model = FilterModel::ladder; },
          FilterModel::ladder, FilterModel::clean },
        { "model of filter 2", [](SynthVoiceParameters& p) { p.filterPair12.modelB = FilterModel::comb; },
          FilterModel::clean, FilterModel::comb },
        { "both models", [](SynthVoiceParameters& p)
          {
              p.filterPair12.model = FilterModel::ota12;
              p.filterPair12.modelB = FilterModel::formant;
          },
          FilterModel::ota12, FilterModel::formant },
    };
    for (const auto& change : changes)
    {
        SCOPED_TRACE(change.name);
        SynthVoiceParameters p;
        auto voice = test::makeVoice(48000.0, QualityMode::normal, p);
        voice->noteOn(60, 0.9f, 1, 1, -1.0, 0.0f, false, nullptr);
        std::vector<float> left(512), right(512);
        for (int b = 0; b < 8; ++b)
            voice->renderBlock(left.data(), right.data(), 512);
        // Eight blocks of 512 are 4096 samples, or 512 control blocks of 8. If fewer than about
        // 300 were skipped, the voice would not have settled and the checks below would prove
        // nothing.
        ASSERT_GT(voice->getControlBlockCounts().skipped, 300u);

        change.edit(p);
        voice->setParameters(p);
        // Nothing is rendered between the hand-over and these reads, so the models have to change
        // within setParameters itself, on the left and the right side.
        EXPECT_EQ(test::probe(*voice).filter1Left().currentModel(), change.model1);
        EXPECT_EQ(test::probe(*voice).filter1Right().currentModel(), change.model1);
        EXPECT_EQ(test::probe(*voice).filter2Left().currentModel(), change.model2);
        EXPECT_EQ(test::probe(*voice).filter2Right().currentModel(), change.model2);
    }
}

TEST(VoiceFilterRetune, KeptPowerOfTwoIsExp2OfEveryArgumentBitForBit)
{
    // A sequence of arguments as the cutoff law meets them: repeats, small
    // steps, signed zeros, the kept start value, non-finite values.
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // 10.965784 is about log2 of 2000, a usual cutoff, and the neighbour ending in 5 must not be
    // answered with the kept result. 1100 overflows to infinity and -1100 underflows to 0. The
    // last 0.0 comes after other values, so a result kept from the start would no longer do unless
    // its argument was kept with it.
    const double arguments[] = { 0.0,  0.0,   -0.0, 10.965784, 10.965784, 10.965785, 1.0 / 12.0, -3.5, -3.5,
                                 0.0,  1.0e-300, -1.0e-300, 1100.0, -1100.0, inf, inf, -inf, nan, nan,
                                 0.25, 0.0 };
    // One object serves the whole list, so each argument meets whatever the one before it left
    // behind.
    PowerOfTwo power;
    for (double x : arguments)
    {
        SCOPED_TRACE(testing::Message() << "argument " << x);
        const double expected = std::exp2(x);
        const double kept = power(x);
        // The bytes are compared because NaN is not equal to itself, so a plain comparison would
        // fail even on the right result.
        EXPECT_EQ(std::memcmp(&kept, &expected, sizeof(double)), 0) << kept << " vs " << expected;
    }
}
