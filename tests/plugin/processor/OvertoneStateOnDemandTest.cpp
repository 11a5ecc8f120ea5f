// The processor builds the voices' Overtone engine state only for the
// oscillators switched to it: with the prepare, at once when the switch is
// set on the message thread, and through the async update when the host sets
// it from another thread (the oscillator is silent until then).
#include "plugin/processor/PluginProcessor.h"
#include "engine/synth/SynthEngine.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{
void renderBlock(Tembra3AudioProcessor& p)
{
    juce::AudioBuffer<float> buffer(2, 256);
    juce::MidiBuffer midi;
    p.processBlock(buffer, midi);
}

void serviceMessages() { juce::MessageManager::getInstance()->runDispatchLoopUntil(20); }

void setOvertone(Tembra3AudioProcessor& p, int osc, bool on)
{
    p.setParameterActualValueOnMessageThread("osc" + juce::String(osc) + "OvertoneV17", on ? 1.0f : 0.0f);
}
} // namespace

TEST(OvertoneStateOnDemand, OnlyTheOscillatorsSwitchedToOvertoneGetTheState)
{
    Tembra3AudioProcessor p;
    for (int osc = 1; osc <= 4; ++osc)
        setOvertone(p, osc, false);
    setOvertone(p, 3, true); // before the host prepares
    EXPECT_EQ(p.getEngine().overtoneStateMask(), 0u);
    p.prepareToPlay(48000.0, 256);
    EXPECT_EQ(p.getEngine().overtoneStateMask(), 1u << 2);
    renderBlock(p);

    setOvertone(p, 2, true); // on the message thread: there before the next block
    EXPECT_EQ(p.getEngine().overtoneStateMask(), (1u << 1) | (1u << 2));
    setOvertone(p, 2, false); // kept
    renderBlock(p);
    EXPECT_EQ(p.getEngine().overtoneStateMask(), (1u << 1) | (1u << 2));
    p.releaseResources();
}

TEST(OvertoneStateOnDemand, ASwitchFromAnotherThreadIsBuiltByTheMessageThread)
{
    Tembra3AudioProcessor p;
    for (int osc = 1; osc <= 4; ++osc)
        setOvertone(p, osc, false);
    p.prepareToPlay(48000.0, 256);
    EXPECT_EQ(p.getEngine().overtoneStateMask(), 0u);
    auto* overtone = p.getParameterState().getParameter("osc4OvertoneV17");
    ASSERT_NE(overtone, nullptr);
    std::thread host([&] { overtone->setValueNotifyingHost(1.0f); });
    host.join();
    renderBlock(p); // silent meanwhile
    EXPECT_EQ(p.getEngine().overtoneStateMask(), 0u);
    for (int i = 0; i < 20 && p.getEngine().overtoneStateMask() == 0u; ++i)
        serviceMessages();
    EXPECT_EQ(p.getEngine().overtoneStateMask(), 1u << 3);
    renderBlock(p);
    p.releaseResources();
}
