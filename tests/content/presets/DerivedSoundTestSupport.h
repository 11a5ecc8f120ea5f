// A processor with a scratch preset folder and short helpers to read and
// write parameters in their own units and to reset the sound to defaults.
#pragma once

#include "tests/content/presets/PresetFileFixture.h"

#include <gtest/gtest.h>

#include <map>

namespace tembra::test
{
struct DerivedSoundFixture : ::testing::Test, PresetFolderFixture
{
    juce::AudioProcessorValueTreeState& state() { return processor->getParameterState(); }
    float actual(const juce::String& id)
    {
        auto* p = state().getParameter(id);
        EXPECT_NE(p, nullptr) << id;
        return p == nullptr ? 0.0f : p->convertFrom0to1(p->getValue());
    }
    void set(const juce::String& id, float value)
    {
        EXPECT_NE(state().getParameter(id), nullptr) << id;
        manager().setActualValue(id, value);
    }
    static juce::String route(int n, const char* field) { return "mod" + juce::String(n) + field; }
    static juce::String lane(int n, const char* field) { return "sceneCustom" + juce::String(n) + field; }

    // Every parameter at its default and no state children.
    void resetSound()
    {
        manager().beginTransaction("reset");
        manager().applyDefaults();
    }

    // Every parameter value, by ID.
    std::map<juce::String, float> values()
    {
        std::map<juce::String, float> all;
        for (auto* p : processor->getParameters())
            if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*>(p))
                all[ranged->getParameterID()] = ranged->getValue();
        return all;
    }

    // The first route (1-based) with this source and synth destination, 0 when none.
    int findRoute(int source, int destination)
    {
        for (int n = 1; n <= 64; ++n)
            if ((int) actual(route(n, "Source")) == source && actual(route(n, "Enabled")) >= 0.5f
                && ((int) actual(route(n, "Destination")) == destination || (int) actual(route(n, "SynthTargetV2")) == destination))
                return n;
        return 0;
    }
};
} // namespace tembra::test
