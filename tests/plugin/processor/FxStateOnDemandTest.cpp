// The processor builds an effect slot's expanded state only for the types in
// use: none for an empty rack, at once when a type is chosen on the message
// thread, and through the async update when the host changes it from another
// thread (the slot passes its input through until then).
#include "plugin/processor/PluginProcessor.h"
#include "engine/synth/SynthEngine.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{
void setType(Tembra3AudioProcessor& p, int slot, int fxType)
{
    p.setParameterActualValueOnMessageThread("fxSlot" + juce::String(slot + 1) + "TypeCode", (float) (fxType + 1));
}

void renderBlock(Tembra3AudioProcessor& p)
{
    juce::AudioBuffer<float> buffer(2, 256);
    juce::MidiBuffer midi;
    p.processBlock(buffer, midi);
}

void serviceMessages() { juce::MessageManager::getInstance()->runDispatchLoopUntil(20); }
} // namespace

TEST(FxStateOnDemand, AnEmptyRackBuildsNoStateAndAChosenTypeBuildsItsOwnAtOnce)
{
    Tembra3AudioProcessor p;
    for (int k = 0; k < 16; ++k)
        setType(p, k, 0);
    p.prepareToPlay(48000.0, 256);
    renderBlock(p);
    EXPECT_EQ(p.getEngine().fxSlotStateMask(), 0u);

    setType(p, 3, 14);  // Space: its state is there before the next block
    EXPECT_EQ(p.getEngine().fxSlotStateMask(), 1u << 3);
    setType(p, 3, 11);  // a character unit keeps the built state, builds nothing
    setType(p, 7, 40);
    EXPECT_EQ(p.getEngine().fxSlotStateMask(), (1u << 3) | (1u << 7));
    renderBlock(p);
    p.releaseResources();
}

TEST(FxStateOnDemand, TypesOfTheStateArePreparedWithThePrepare)
{
    Tembra3AudioProcessor p;
    for (int k = 0; k < 16; ++k)
        setType(p, k, 0);
    setType(p, 0, 22); // chosen before the host prepares
    EXPECT_EQ(p.getEngine().fxSlotStateMask(), 0u);
    p.prepareToPlay(44100.0, 512);
    EXPECT_EQ(p.getEngine().fxSlotStateMask(), 1u);
    p.releaseResources();
}

TEST(FxStateOnDemand, ATypeChangedFromAnotherThreadIsBuiltByTheMessageThread)
{
    Tembra3AudioProcessor p;
    for (int k = 0; k < 16; ++k)
        setType(p, k, 0);
    p.prepareToPlay(48000.0, 256);
    auto* type = p.getParameterState().getParameter("fxSlot6TypeCode");
    ASSERT_NE(type, nullptr);
    std::thread host([&] { type->setValueNotifyingHost(type->convertTo0to1(15.0f)); });
    host.join();
    renderBlock(p); // the slot passes through meanwhile
    EXPECT_EQ(p.getEngine().fxSlotStateMask() & (1u << 5), 0u);
    for (int i = 0; i < 20 && p.getEngine().fxSlotStateMask() == 0u; ++i)
        serviceMessages();
    EXPECT_EQ(p.getEngine().fxSlotStateMask(), 1u << 5);
    renderBlock(p);
    p.releaseResources();
}
