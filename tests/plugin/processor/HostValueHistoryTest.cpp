// Which parameter values enter the undo history: only the editor's own
// gestures. Host automation, controller values and undo steps are written into
// the state tree without the undo manager, so a long automation run keeps the
// history empty and memory flat, and UNDO of an edit leaves the host's values
// around it alone.
#include "plugin/parameterstate/ParameterStateFlush.h"
#include "plugin/processor/PluginProcessor.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <memory>
#include <vector>

#if defined(__GLIBC__)
    #include <malloc.h>
#endif

namespace
{
struct HostValueHistory : ::testing::Test
{
    static inline std::unique_ptr<Tembra3AudioProcessor> shared;

    static void SetUpTestSuite()
    {
        shared = std::make_unique<Tembra3AudioProcessor>();
        shared->setPlayConfigDetails(0, 2, 48000.0, 256);
        shared->prepareToPlay(48000.0, 256);
    }
    static void TearDownTestSuite() { shared.reset(); }

    void SetUp() override
    {
        flush();
        undo().clearUndoHistory();
    }

    static Tembra3AudioProcessor& processor() { return *shared; }
    static juce::UndoManager& undo() { return shared->getUndoManager(); }
    // What the state's timer does 50 times a second while values move.
    static void flush() { tembra::flushParameterState(shared->getParameterState()); }

    static juce::RangedAudioParameter& parameter(const juce::String& id)
    {
        auto* p = shared->getParameterState().getParameter(id);
        EXPECT_NE(p, nullptr) << id;
        return *p;
    }
    static float plain(const juce::String& id) { return shared->getParameterState().getRawParameterValue(id)->load(); }
    static float treeValue(const juce::String& id)
    {
        return (float) shared->getParameterState().state.getChildWithProperty("id", id)["value"];
    }
    // A host moves a parameter: no change gesture (a VST3 host has none to open).
    static void hostSets(const juce::String& id, float plainValue)
    {
        auto& p = parameter(id);
        p.setValueNotifyingHost(p.convertTo0to1(plainValue));
    }
    static bool historyIsEmpty() { return !undo().canUndo() && undo().getNumActionsInCurrentTransaction() == 0; }

    static std::size_t heapInUse()
    {
#if defined(__GLIBC__)
        const auto info = mallinfo2();
        return info.uordblks + info.hblkhd;
#else
        return 0;
#endif
    }
};
} // namespace

TEST_F(HostValueHistory, AutomatingAThousandParametersKeepsTheHistoryEmptyAndMemoryFlat)
{
    // Every 23rd parameter of the layout, 1,000 in all.
    std::vector<juce::AudioProcessorParameter*> automated;
    const auto& all = processor().getParameters();
    for (int i = 0; i < all.size() && automated.size() < 1000; i += 23)
        automated.push_back(all[i]);
    ASSERT_EQ(automated.size(), 1000u);

    juce::Random random(157);
    const auto automate = [&](int rounds) {
        for (int round = 0; round < rounds; ++round)
        {
            for (auto* p : automated)
                p->setValueNotifyingHost(random.nextFloat());
            flush();
            ASSERT_TRUE(historyIsEmpty()) << "after round " << round;
        }
    };
    automate(50); // the first values reach every child tree
    const auto before = heapInUse();
    // Each round is one timer flush with all 1,000 values moved; nothing kept
    // per round, so a longer run only repeats what this one shows.
    automate(1500);
    const auto after = heapInUse();
    EXPECT_TRUE(historyIsEmpty());
    EXPECT_LT(after, before + 4u * 1024u * 1024u) << "heap grew from " << before << " to " << after << " bytes";

    for (auto* p : automated) // the suite's later tests start from the defaults
        p->setValueNotifyingHost(p->getDefaultValue());
    flush();
}

TEST_F(HostValueHistory, UndoTakesBackTheEditorsGestureAndLeavesTheHostValuesAroundIt)
{
    hostSets("vectorAmount", 10.0f);
    hostSets("vectorX", 20.0f);
    hostSets("vectorY", 30.0f);
    flush();
    EXPECT_TRUE(historyIsEmpty()) << "host values make no undo action";
    undo().clearUndoHistory(); // so that the rest shows what UNDO takes back even where they do

    // A knob drag as the editor's attachment makes it; the host automates
    // another parameter meanwhile, and the state's timer flushes in between.
    auto& amount = parameter("vectorAmount");
    undo().beginNewTransaction();
    amount.beginChangeGesture();
    amount.setValueNotifyingHost(amount.convertTo0to1(40.0f));
    hostSets("vectorX", 45.0f);
    flush();
    amount.setValueNotifyingHost(amount.convertTo0to1(60.0f));
    amount.endChangeGesture();
    hostSets("vectorX", 70.0f);
    flush();
    hostSets("vectorY", 80.0f);
    flush();
    ASSERT_TRUE(undo().canUndo());

    ASSERT_TRUE(undo().undo());
    flush();
    EXPECT_FLOAT_EQ(plain("vectorAmount"), 10.0f) << "the drag is undone";
    EXPECT_FLOAT_EQ(plain("vectorX"), 70.0f) << "host values are not undone";
    EXPECT_FLOAT_EQ(plain("vectorY"), 80.0f);
    EXPECT_FLOAT_EQ(treeValue("vectorX"), 70.0f);
    EXPECT_FALSE(undo().canUndo()) << "the host's values made no undo step of their own";

    ASSERT_TRUE(undo().redo());
    EXPECT_FLOAT_EQ(plain("vectorAmount"), 60.0f);
    EXPECT_FLOAT_EQ(plain("vectorX"), 70.0f);
}

TEST_F(HostValueHistory, NamedEditsThroughTheProcessorStayUndoable)
{
    hostSets("vectorX", 25.0f);
    flush();
    // An editing operation: its own named transaction, each write a gesture.
    undo().beginNewTransaction("Move vector point");
    processor().setParameterActualValueOnMessageThread("vectorX", 90.0f);
    flush();
    undo().beginNewTransaction();
    hostSets("vectorY", 5.0f);
    flush();

    EXPECT_EQ(undo().getUndoDescription(), "Move vector point");
    ASSERT_TRUE(undo().undo());
    EXPECT_FLOAT_EQ(plain("vectorX"), 25.0f);
    EXPECT_FLOAT_EQ(plain("vectorY"), 5.0f);
    EXPECT_FALSE(undo().canUndo());
}

TEST_F(HostValueHistory, ControllerValuesStayOutOfTheHistory)
{
    auto& mappings = processor().getParameterMidiMappings();
    mappings.beginLearning("filterCutoffHz");
    juce::AudioBuffer<float> audio(2, 256);
    const auto play = [&](int controller, int value) {
        juce::MidiBuffer midi;
        midi.addEvent(juce::MidiMessage::controllerEvent(1, controller, value), 0);
        audio.clear();
        processor().processBlock(audio, midi);
        juce::MessageManager::getInstance()->runDispatchLoopUntil(20); // the hand-over of MIDI input
        flush();
    };
    play(74, 10);
    ASSERT_EQ(mappings.controllerFor("filterCutoffHz"), 74);
    undo().clearUndoHistory();

    for (int value = 20; value <= 120; value += 20)
        play(74, value);
    EXPECT_NEAR(parameter("filterCutoffHz").getValue(), 120.0f / 127.0f, 1.0e-6f) << "the controller reached it";
    EXPECT_TRUE(historyIsEmpty());
}
