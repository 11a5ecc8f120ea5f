// Oscillator engine selection through the real processor: every editor
// engine choice of every oscillator is one undo step of host gestures,
// decodes back, undoes to the previous choice and reaches the engine; the
// generic source field names resolve to what the engine reads.
#include "tests/plugin/processor/SelectionFixture.h"
#include "engine/records/SynthParameters.h"

#include <set>
#include <vector>

namespace
{
using Selection = Tembra3OscillatorEngineSelection;

// The choices form two separate ranges. 1 to 14 stand for the engines 0 to 13, always one higher
// than the engine, and 1001 to 1007 are seven further selections. Together that makes 21, and 1008
// is already invalid. The list is built on the first call and then shared by reference.
const std::vector<int>& allChoices()
{
    static const std::vector<int> choices { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14,
                                            1001, 1002, 1003, 1004, 1005, 1006, 1007 };
    return choices;
}

// One selection can touch several of these fields, so an undo is only complete when all six have
// their old values again.
const char* const layeredSuffixes[] = { "Engine", "EngineV2", "EngineV3", "ArchitectureV4", "OvertoneV17", "SynthesisCoreV54" };

struct EngineSelection : selection::SharedProcessor
{
    juce::String osc(int index, const char* suffix) { return "osc" + juce::String(index + 1) + suffix; }

    // Switches the other three oscillators off, so that they cannot cover up a silent or unchanged
    // oscillator in the measured level.
    void soloOscillator(int index)
    {
        for (int k = 0; k < 4; ++k)
            set(osc(k, "Enabled"), k == index ? 1.0f : 0.0f);
    }
    // Reads the six layered fields in a fixed order, which lets two snapshots be compared as plain
    // vectors before a selection and after its undo.
    std::vector<float> layeredValues(int index)
    {
        std::vector<float> v;
        for (const auto* s : layeredSuffixes)
            v.push_back(plain(osc(index, s)));
        return v;
    }
    void select(int index, int choice)
    {
        step("Select oscillator engine", [&] { processor().selectOscillatorEngineChoice(index, choice); });
    }
};
} // namespace

// Each pass starts from the choice that the pass before left behind. The sequence is select, check
// the gestures, render, undo, check, redo; the redo is needed because it makes the current choice
// the "previous" one of the next pass.
TEST_F(EngineSelection, EveryChoiceOfEveryOscillatorIsOneUndoStepThatDecodesBackAndReachesTheEngine)
{
    selection::GestureCounter gestures;
    processor().addListener(&gestures);
    for (int index = 0; index < 4; ++index)
    {
        soloOscillator(index);
        // Selecting choice 1 ahead of the loop makes the first pass meet the choice that is
        // already active. That pass takes the branch for unchanged input and still stores rms[1],
        // which the level check after the loop needs.
        select(index, 1);
        std::map<int, float> rms;
        std::set<int> loudnessClasses;
        for (const int choice : allChoices())
        {
            SCOPED_TRACE("OSC " + juce::String(index + 1).toStdString() + " choice " + std::to_string(choice));
            const int previous = processor().getOscillatorEngineChoice(index);
            const auto before = layeredValues(index);
            // Gestures from the solo switches, the first selection and earlier undo steps are
            // dropped, so the counts below belong to this selection alone.
            gestures.clear();
            select(index, choice);
            EXPECT_EQ(processor().getOscillatorEngineChoice(index), choice);
            if (previous == choice)
            {
                EXPECT_TRUE(gestures.begins.empty()) << "the current choice writes nothing";
                rms[choice] = renderNoteRms();
                continue;
            }
            EXPECT_FALSE(gestures.begins.empty()) << "the host sees the change";
            EXPECT_EQ(gestures.begins, gestures.ends) << "every gesture is closed";

            // The engine plays what the selection decodes as.
            blocks();
            // The reference is kept beyond the undo: the later check reads the same snapshot entry
            // again after blocks() has run, and no new lookup is made.
            const auto& source = processor().getSnapshot().oscillatorSources[(size_t) index];
            EXPECT_EQ(source.engine, processor().getOscillatorEngine(index));
            rms[choice] = renderNoteRms();
            // Turns the level into a class, eight per doubling, so one class is a factor of about
            // 1.09. A level of 0.1 gives 8 * -3.32 = -26.6, class -27, and 0.2 gives class -19.
            // Levels below 1.0e-5 are set to -1000 first, because the logarithm of zero has no
            // integer value; the quietest other level lands near -133, so the two cannot collide.
            loudnessClasses.insert(rms[choice] < 1.0e-5f ? -1000 : (int) std::lround(8.0 * std::log2(rms[choice])));

            // One undo step restores every layered field and the previous
            // choice, and the engine plays it again; redo returns.
            ASSERT_TRUE(undo().undo());
            // The caches are refreshed after the undo, and again after the redo, before the choice
            // is read back.
            processor().refreshSoundCachesAfterHistoryChange();
            EXPECT_EQ(processor().getOscillatorEngineChoice(index), previous);
            EXPECT_EQ(layeredValues(index), before);
            blocks();
            EXPECT_EQ(source.engine, processor().getOscillatorEngine(index));
            ASSERT_TRUE(undo().redo());
            processor().refreshSoundCachesAfterHistoryChange();
            EXPECT_EQ(processor().getOscillatorEngineChoice(index), choice);
        }
        // The plain wavetable sounds, and the choices do not all sound alike
        // (at least three loudness classes a twelfth of an octave apart, silence being one).
        EXPECT_GT(rms[1], 1.0e-3f);
        EXPECT_GE(loudnessClasses.size(), 3u);
    }
    // The counter is a local object, so it has to be unregistered before it goes out of scope.
    // After that all four oscillators are switched on again, since the last solo run left only one
    // of them enabled.
    processor().removeListener(&gestures);
    for (int k = 0; k < 4; ++k)
        set(osc(k, "Enabled"), 1.0f);
}

// Each generic name is turned into a parameter ID for the current engine, that parameter is moved,
// and the snapshot has to show a different value. With seven fields from engine 7 upward and four
// below, this makes 77 checks per oscillator.
TEST_F(EngineSelection, GenericFieldNamesResolveToWhatTheEngineReads)
{
    struct Field
    {
        const char* name;
        float (*read)(const tembra::SynthParameters&, int);
    };
    static const Field fields[] = {
        { "SourceShape", [](const tembra::SynthParameters& p, int i) { return (float) p.oscillatorSources[(size_t) i].sourceShape; } },
        { "Wave", [](const tembra::SynthParameters& p, int i) {
              // Depending on the engine, Wave resolves to a wavetable position or to a separate
              // wave parameter. Only one of them is moved at a time, so the sum changes whichever
              // it is. Oscillator 0 keeps its position in a field of its own and the others are
              // stored from index 0, hence i - 1; oscillators 0 and 1 cover both cases.
              return p.oscillatorWave[(size_t) i] + (i == 0 ? p.wavetablePosition : p.oscillatorBasics[(size_t) i - 1].wavetablePosition);
          } },
        { "Character", [](const tembra::SynthParameters& p, int i) { return p.oscillatorSources[(size_t) i].character; } },
        { "Drift", [](const tembra::SynthParameters& p, int i) { return p.oscillatorSources[(size_t) i].drift; } },
        { "P1", [](const tembra::SynthParameters& p, int i) { return p.oscillatorSources[(size_t) i].detail1; } },
        { "P2", [](const tembra::SynthParameters& p, int i) { return p.oscillatorSources[(size_t) i].detail2; } },
        { "P3", [](const tembra::SynthParameters& p, int i) { return p.oscillatorSources[(size_t) i].detail3; } },
    };
    auto& state = processor().getParameterState();
    for (const int index : { 0, 1 })
        for (int engine = 0; engine <= 13; ++engine)
        {
            processor().selectOscillatorEngineChoice(index, engine + 1);
            ASSERT_EQ(processor().getOscillatorEngine(index), engine);
            for (const auto& f : fields)
            {
                const bool architectureOnly = juce::String(f.name).startsWith("P");
                // P1 to P3 are checked from engine 7 upward only; the other four names are checked
                // for every engine.
                if (architectureOnly && engine < 7)
                    continue;
                // The ID has to be looked up after the engine is selected, because the same name
                // leads to another parameter under another engine.
                const auto id = processor().getOscillatorSourceParameterId(index, f.name);
                SCOPED_TRACE(id.toStdString() + " engine " + std::to_string(engine));
                auto* parameter = state.getParameter(id);
                ASSERT_NE(parameter, nullptr);
                // The values are normalized. 0.2 and 0.8 lie far enough apart to reach different
                // entries even in a short list: with four entries they become 0.6 and 2.4, which
                // round to index 1 and 2.
                parameter->setValueNotifyingHost(0.2f);
                blocks();
                const float low = f.read(processor().getSnapshot(), index);
                parameter->setValueNotifyingHost(0.8f);
                blocks();
                const float high = f.read(processor().getSnapshot(), index);
                EXPECT_NE(low, high) << "the engine reads " << id;
            }
        }
    // This relies on the loop having left oscillator 1 on engine 13. The checks after it show the
    // irregular names: the first oscillator's table position has no osc prefix, and SourceShape
    // becomes Shape in the architecture IDs.
    EXPECT_EQ(processor().getOscillatorSourceParameterId(1, "Wave"), "osc2Architecture13Wave");
    processor().selectOscillatorEngineChoice(0, 1);
    processor().selectOscillatorEngineChoice(1, 1);
    EXPECT_EQ(processor().getOscillatorSourceParameterId(0, "Wave"), "wavetablePosition");
    EXPECT_EQ(processor().getOscillatorSourceParameterId(1, "Wave"), "osc2WavetablePosition");
    processor().selectOscillatorEngineChoice(1, 10);
    EXPECT_EQ(processor().getOscillatorSourceParameterId(1, "Wave"), "osc2Architecture9Wave");
    EXPECT_EQ(processor().getOscillatorSourceParameterId(1, "SourceShape"), "osc2Architecture9Shape");
}

// Index 2 is osc3 in the IDs. Engine 5 is stored as 6 in EngineV2, where 0 means the saved engine,
// and engines 9 and 12 are stored as 3 and 6 in ArchitectureV4. A newer layer that is set wins
// over the older ones, so going from 13 back to 12 has to reset OvertoneV17 to 0.
TEST_F(EngineSelection, LayeredEngineWritesClearNewerLayersAndKeepOlderOnes)
{
    const int i = 2;
    processor().setOscillatorEngine(i, 3);
    processor().setOscillatorEngine(i, 5);
    EXPECT_EQ(plain("osc3EngineV2"), 6.0f);
    EXPECT_EQ(plain("osc3Engine"), 3.0f) << "not written for engine 5";
    EXPECT_EQ(processor().getOscillatorEngine(i), 5);
    processor().setOscillatorEngine(i, 9);
    EXPECT_EQ(plain("osc3ArchitectureV4"), 3.0f);
    EXPECT_EQ(plain("osc3EngineV2"), 6.0f) << "older layers stay underneath";
    EXPECT_EQ(processor().getOscillatorEngine(i), 9);
    processor().setOscillatorEngine(i, 13);
    EXPECT_EQ(plain("osc3ArchitectureV4"), 3.0f);
    processor().setOscillatorEngine(i, 12);
    EXPECT_EQ(plain("osc3OvertoneV17"), 0.0f);
    EXPECT_EQ(plain("osc3ArchitectureV4"), 6.0f);
    // Engine numbers outside the range are clamped and not rejected: 40 becomes 13 and -2 becomes
    // 0. Invalid choices, in contrast, are ignored, as the end of this test shows.
    processor().setOscillatorEngine(i, 40);
    EXPECT_EQ(processor().getOscillatorEngine(i), 13);
    processor().setOscillatorEngine(i, -2);
    EXPECT_EQ(processor().getOscillatorEngine(i), 0);

    // The same choice again writes nothing and opens no batch.
    const auto sequence = processor().getParameterEditBatch().readSequence();
    processor().selectOscillatorEngineChoice(i, processor().getOscillatorEngineChoice(i));
    EXPECT_EQ(processor().getParameterEditBatch().readSequence(), sequence);
    processor().selectOscillatorEngineChoice(i, 1008);
    processor().selectOscillatorEngineChoice(7, 2);
    EXPECT_EQ(processor().getParameterEditBatch().readSequence(), sequence) << "invalid input is ignored";
}

TEST_F(EngineSelection, ZadedModesAndDisplayNames)
{
    using Mode = tembra::ZadedSourceMode;
    const int i = 3;
    processor().selectZadedSourceMode(i, Mode::dco);
    EXPECT_EQ(processor().getOscillatorEngine(i), 12);
    EXPECT_EQ(processor().getOscillatorEngineDisplayName(i), "Zaded / DCO");
    EXPECT_EQ(processor().getZadedSourceMode(i), Mode::dco);
    // The order matters here: Mode::sample comes last, and the field checks after the loop, as
    // well as the Mode::none check, depend on it still being selected.
    for (const auto& [mode, name] : { std::pair { Mode::wavetable, "Zaded / Wavetable" }, { Mode::harmonic, "Zaded / Harmonic" },
                                     { Mode::modal, "Zaded / Modal" }, { Mode::sample, "Zaded / Sample" } })
    {
        processor().selectZadedSourceMode(i, mode);
        EXPECT_EQ(processor().getZadedSourceMode(i), mode);
        EXPECT_EQ(processor().getOscillatorEngineDisplayName(i), name);
    }
    // Zaded / Sample without any sampled library entry still switches every design field.
    EXPECT_EQ(plain("osc4ZadedSampleV208"), 1.0f);
    EXPECT_EQ(plain("osc4SpectrumChordStackV75"), 1.0f);
    EXPECT_EQ(plain("osc4WaveCircuitV19"), 1.0f);
    EXPECT_EQ(plain("osc4SynthesisCoreV54"), 2.0f);
    EXPECT_EQ(processor().getOscillatorWavetableId(i), "factory:core");

    processor().selectZadedSourceMode(i, Mode::none);
    EXPECT_EQ(processor().getZadedSourceMode(i), Mode::sample) << "no mode: nothing happens";
    // Mode::none does not leave the Zaded modes; choosing another engine does, and only then is
    // the mode reported as none.
    processor().selectOscillatorEngineChoice(i, 1);
    EXPECT_EQ(processor().getZadedSourceMode(i), Mode::none);
    EXPECT_EQ(processor().getOscillatorEngineDisplayName(i), "Wavetable");
    EXPECT_TRUE(processor().oscillatorUsesTable(i));
    processor().selectOscillatorEngineChoice(i, 1005);
    EXPECT_TRUE(processor().oscillatorUsesWaveDesign(i));
    EXPECT_EQ(processor().getOscillatorEngineDisplayName(i), "Wave Circuit");
    processor().selectOscillatorEngineChoice(i, 1003);
    EXPECT_TRUE(processor().oscillatorUsesPartialDesign(i));
    // -1 is the answer for a choice that has no Zaded mode, here choice 5.
    EXPECT_EQ(Tembra3AudioProcessor::zadedModeForEngineChoice(5), -1);
}
