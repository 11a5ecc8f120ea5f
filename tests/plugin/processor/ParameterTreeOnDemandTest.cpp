// A new processor keeps its parameter values in the state's adapters and
// builds the per-parameter trees only when something needs them (the editor,
// an undo step, a reader of the trees); a save writes the values without them. What a host or user sees is the same as with the
// trees built at once: the same saved bytes after host automation, a preset
// load, an edit and its undo, values read back, listeners called, and a
// reader of the trees sees the current values.
#include "content/presets/Tembra3PresetManager.h"
#include "plugin/parameterstate/ParameterStateFlush.h"
#include "plugin/parameterstate/ParameterTreeOnDemand.h"
#include "plugin/processor/PluginProcessor.h"
#include "tests/support/FactorySoundLoad.h"
#include "tests/support/GoldenChecksums.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace
{
constexpr double treeRate = 48000.0;
constexpr int treeBlock = 256;

std::unique_ptr<Tembra3AudioProcessor> preparedInstance()
{
    auto p = std::make_unique<Tembra3AudioProcessor>();
    p->setPlayConfigDetails(0, 2, treeRate, treeBlock);
    p->prepareToPlay(treeRate, treeBlock);
    return p;
}

juce::MemoryBlock savedChunk(Tembra3AudioProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation(block);
    return block;
}

// A host moves a parameter: no change gesture (a VST3 host has none to open).
void hostMoves(Tembra3AudioProcessor& p, const juce::String& id, float plainValue)
{
    auto* parameter = p.getParameterState().getParameter(id);
    ASSERT_NE(parameter, nullptr) << id;
    parameter->setValueNotifyingHost(parameter->convertTo0to1(plainValue));
}

float plainOf(Tembra3AudioProcessor& p, const juce::String& id)
{
    return p.getParameterState().getRawParameterValue(id)->load();
}

// The first byte where two saves differ, or -1.
long firstDifferentByte(const juce::MemoryBlock& a, const juce::MemoryBlock& b)
{
    const auto n = std::min(a.getSize(), b.getSize());
    for (size_t i = 0; i < n; ++i)
        if (a[i] != b[i])
            return (long) i;
    return a.getSize() == b.getSize() ? -1 : (long) n;
}

std::string bytesAround(const juce::MemoryBlock& block, long at)
{
    const auto from = (size_t) std::max(0L, at - 60);
    const auto to = std::min(block.getSize(), (size_t) at + 60);
    return std::string(static_cast<const char*>(block.getData()) + from, to - from);
}

// What happens to both instances before they are saved.
struct Steps
{
    const char* name;
    std::function<void(Tembra3AudioProcessor&)> run;
};

const std::vector<Steps>& treeStepTable()
{
    static const std::vector<Steps> table {
        { "untouched", [](Tembra3AudioProcessor&) {} },
        { "host automation",
          [](Tembra3AudioProcessor& p) {
              hostMoves(p, "masterGain", -9.5f);
              hostMoves(p, "osc2Gain", -20.0f);
              hostMoves(p, "filterRouting", 0.0f);
              tembra::flushParameterState(p.getParameterState()); // the state's timer
              hostMoves(p, "masterGain", -3.25f);                    // moved again, not flushed yet
          } },
        { "an edit, then undo",
          [](Tembra3AudioProcessor& p) {
              hostMoves(p, "osc3Gain", -11.0f);
              p.setParameterActualValueOnMessageThread("masterGain", -14.0f);
              tembra::flushParameterState(p.getParameterState());
              p.getUndoManager().beginNewTransaction();
              ASSERT_TRUE(p.getUndoManager().undo());
          } },
        { "a factory preset load",
          [](Tembra3AudioProcessor& p) {
              hostMoves(p, "masterGain", -7.0f);
              ASSERT_TRUE(tembra::test::loadAFactorySoundOtherThanInit(p));
          } },
        { "a factory preset load, then undo",
          [](Tembra3AudioProcessor& p) {
              ASSERT_TRUE(tembra::test::loadAFactorySoundOtherThanInit(p));
              tembra::flushParameterState(p.getParameterState());
              ASSERT_TRUE(p.getUndoManager().undo());
          } },
        { "a restored host state",
          [](Tembra3AudioProcessor& p) {
              auto source = preparedInstance();
              hostMoves(*source, "masterGain", -5.0f);
              hostMoves(*source, "osc4Gain", -30.0f);
              const auto chunk = savedChunk(*source);
              p.setStateInformation(chunk.getData(), (int) chunk.getSize());
              hostMoves(p, "osc2Gain", -2.0f);
          } },
    };
    return table;
}
} // namespace

// The same steps on an instance whose trees wait and on one whose trees are
// built at its start save the same bytes, twice over, and the bytes recorded
// when every state built its trees in its constructor.
TEST(ParameterTreeOnDemand, StepsSaveTheSameBytesAsWithTheTreesBuiltAtOnce)
{
    tembra::test::GoldenChecksums golden("saved-states");
    for (const auto& steps : treeStepTable())
    {
        SCOPED_TRACE(steps.name);
        auto waiting = preparedInstance();
        auto built = preparedInstance();
        EXPECT_FALSE(tembra::parameterTreeBuilt(waiting->getParameterState())) << "a new instance builds no trees";
        tembra::buildParameterTree(built->getParameterState());
        ASSERT_TRUE(tembra::parameterTreeBuilt(built->getParameterState()));

        steps.run(*waiting);
        steps.run(*built);
        EXPECT_EQ(waiting->getUndoManager().canUndo(), built->getUndoManager().canUndo());
        EXPECT_EQ(waiting->getUndoManager().canRedo(), built->getUndoManager().canRedo());

        for (int save = 0; save < 2; ++save)
        {
            const auto a = savedChunk(*waiting);
            const auto b = savedChunk(*built);
            const auto at = firstDifferentByte(a, b);
            EXPECT_EQ(at, -1) << "save " << save << ": " << bytesAround(a, at) << "\n  against\n" << bytesAround(b, at);
            if (save == 0)
            {
                const auto digest = tembra::test::GoldenChecksums::hashBytes(tembra::test::GoldenChecksums::hashStart,
                                                                             a.getData(), a.getSize());
                EXPECT_TRUE(golden.matches(steps.name, digest)) << golden.path();
            }
        }
    }
    if (tembra::test::GoldenChecksums::recording())
    {
        EXPECT_TRUE(golden.save());
    }
}

// An instance that only plays and takes host automation never builds its
// trees; the values the host set read back, and a restore from its save
// brings them into a fresh instance.
TEST(ParameterTreeOnDemand, HostValuesReadBackWithoutTheTreesAndSurviveASave)
{
    auto p = preparedInstance();
    hostMoves(*p, "masterGain", -12.5f);
    hostMoves(*p, "osc2Gain", -18.0f);
    juce::AudioBuffer<float> buffer(2, treeBlock);
    juce::MidiBuffer midi;
    for (int b = 0; b < 4; ++b)
        p->processBlock(buffer, midi);
    tembra::flushParameterState(p->getParameterState());
    EXPECT_FALSE(tembra::parameterTreeBuilt(p->getParameterState()));
    EXPECT_FLOAT_EQ(plainOf(*p, "masterGain"), -12.5f);
    auto* gain = p->getParameterState().getParameter("osc2Gain");
    EXPECT_FLOAT_EQ(gain->convertFrom0to1(gain->getValue()), -18.0f);

    const auto chunk = savedChunk(*p);
    EXPECT_FALSE(tembra::parameterTreeBuilt(p->getParameterState())) << "a save writes the values without the trees";
    auto fresh = preparedInstance();
    fresh->setStateInformation(chunk.getData(), (int) chunk.getSize());
    EXPECT_FLOAT_EQ(plainOf(*fresh, "masterGain"), -12.5f);
    EXPECT_FLOAT_EQ(plainOf(*fresh, "osc2Gain"), -18.0f);
}

// A reader that asks for the trees before any save finds every parameter's
// tree with its current value (also values no flush has taken yet), in the
// order the trees always had: every "PARAM" tree before the root's other
// children. Listeners added before the trees keep hearing moves, and a tree
// listener hears the moves flushed after.
TEST(ParameterTreeOnDemand, TreesAskedForHoldTheCurrentValuesAndListenersFire)
{
    struct Heard : juce::AudioProcessorValueTreeState::Listener
    {
        void parameterChanged(const juce::String& id, float value) override { moves.push_back({ id, value }); }
        std::vector<std::pair<juce::String, float>> moves;
    } heard;
    struct TreeHeard : juce::ValueTree::Listener
    {
        void valueTreePropertyChanged(juce::ValueTree& tree, const juce::Identifier& property) override
        {
            if (property.toString() == "value" && tree["id"].toString() == "osc2Gain")
                last = (float) tree["value"];
        }
        float last = 0.0f;
    } treeHeard;

    auto p = preparedInstance();
    auto& state = p->getParameterState();
    state.addParameterListener("masterGain", &heard);
    hostMoves(*p, "masterGain", -4.0f);
    tembra::flushParameterState(state);
    hostMoves(*p, "osc2Gain", -21.0f); // not flushed
    ASSERT_EQ(heard.moves.size(), 1u);
    EXPECT_FLOAT_EQ(heard.moves[0].second, -4.0f);

    ASSERT_FALSE(tembra::parameterTreeBuilt(state));
    tembra::buildParameterTree(state);
    ASSERT_TRUE(tembra::parameterTreeBuilt(state));
    const int count = state.processor.getParameters().size();
    ASSERT_GE(state.state.getNumChildren(), count);
    bool othersBegun = false;
    int params = 0;
    for (const auto& child : state.state)
    {
        const bool isParam = child.hasType("PARAM");
        EXPECT_FALSE(isParam && othersBegun) << "a parameter's tree after another child: " << child["id"].toString();
        othersBegun = othersBegun || !isParam;
        if (!isParam)
            continue;
        ++params;
        ASSERT_EQ(child.getNumProperties(), 2);
        ASSERT_EQ(child.getPropertyName(0).toString(), "id");
        ASSERT_EQ(child.getPropertyName(1).toString(), "value");
        const auto id = child["id"].toString();
        ASSERT_EQ((float) child["value"], plainOf(*p, id)) << id;
    }
    EXPECT_EQ(params, count);
    EXPECT_FLOAT_EQ((float) state.state.getChildWithProperty("id", "osc2Gain")["value"], -21.0f);

    state.state.addListener(&treeHeard);
    hostMoves(*p, "osc2Gain", -8.0f);
    tembra::flushParameterState(state);
    EXPECT_FLOAT_EQ(treeHeard.last, -8.0f);
    hostMoves(*p, "masterGain", -1.0f);
    ASSERT_EQ(heard.moves.size(), 2u);
    EXPECT_FLOAT_EQ(heard.moves[1].second, -1.0f);
    state.state.removeListener(&treeHeard);
    state.removeParameterListener("masterGain", &heard);

    // A tree written directly moves its parameter, as before.
    state.state.getChildWithProperty("id", "osc3Gain").setProperty("value", -27.0f, nullptr);
    EXPECT_FLOAT_EQ(plainOf(*p, "osc3Gain"), -27.0f);
}

// The editor's edit (a gesture on the message thread) becomes one undo step
// from the value before it, though the trees were not built yet; the host's
// moves before it stay out of the history.
TEST(ParameterTreeOnDemand, AnEditBeforeTheTreesIsOneUndoStepBackToTheValueBefore)
{
    auto p = preparedInstance();
    auto& undo = p->getUndoManager();
    ASSERT_FALSE(undo.canUndo());
    hostMoves(*p, "masterGain", -6.0f);
    tembra::flushParameterState(p->getParameterState());
    hostMoves(*p, "masterGain", -7.0f); // the host's last value, not flushed yet
    ASSERT_FALSE(tembra::parameterTreeBuilt(p->getParameterState()));

    p->setParameterActualValueOnMessageThread("masterGain", -15.0f);
    tembra::flushParameterState(p->getParameterState());
    EXPECT_TRUE(tembra::parameterTreeBuilt(p->getParameterState()));
    undo.beginNewTransaction();
    ASSERT_TRUE(undo.canUndo());
    ASSERT_TRUE(undo.undo());
    EXPECT_FLOAT_EQ(plainOf(*p, "masterGain"), -7.0f);
    EXPECT_FALSE(undo.canUndo()) << "the host's values made no undo steps";
    ASSERT_TRUE(undo.redo());
    EXPECT_FLOAT_EQ(plainOf(*p, "masterGain"), -15.0f);
}
