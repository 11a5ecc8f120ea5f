// One scripted note for the block-path pins: a note, a change, a second note
// on the sounding voice and a release, each inside a host block, rendered in
// host blocks or host sample by host sample, and compared bit for bit.
#pragma once

#include "tests/engine/voice/VoiceTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <vector>

namespace tembra::test
{
struct ScriptedCase
{
    const char* name;
    std::function<void(SynthVoiceParameters&)> edit;
    // The change made at the first event (default: none).
    std::function<void(SynthVoiceParameters&)> change = [](SynthVoiceParameters&) {};
    // A share of the internal samples the voice renders as lean stretches.
    double leanShare = 0.8;
};

struct ScriptedRender
{
    std::vector<float> left, right;
    bool active = false;
    int note = 0;
    std::array<float, Voice::oscillatorCount * Voice::maxUnisonVoices> phases {};
    std::uint64_t leanSamples = 0;
};

// blockSize 0 renders host sample by host sample.
inline ScriptedRender renderScript(const ScriptedCase& c, QualityMode quality, int blockSize)
{
    SynthVoiceParameters p;
    c.edit(p);
    auto voice = makeVoice(48000.0, quality, p);
    voice->noteOn(57, 0.8f, 1, 1, -1.0, 0.0f, false, nullptr);
    constexpr int samples = 16000;
    constexpr int events[] = { 3001, 7003, 11005 };
    ScriptedRender out;
    out.left.resize(samples);
    out.right.resize(samples);
    for (int i = 0; i < samples;)
    {
        int n = blockSize == 0 ? 1 : std::min(blockSize, samples - i);
        for (int e : events)
            if (i < e && i + n > e)
                n = e - i;
        if (i == events[0])
        {
            c.change(p);
            p.qualityMode = static_cast<std::int32_t>(quality);
            voice->setParameters(p);
        }
        if (i == events[1])
            voice->noteOn(64, 0.6f, 1, 2, -1.0, 0.0f, false, nullptr);
        if (i == events[2])
            voice->noteOff();
        const auto at = static_cast<std::size_t>(i);
        if (blockSize == 0)
            voice->processSample(out.left[at], out.right[at], false, false, 0u);
        else
            voice->renderBlock(out.left.data() + at, out.right.data() + at, n);
        i += n;
    }
    out.active = voice->isActive();
    out.note = voice->getMidiNote();
    out.phases = voice->oscillatorPhases();
    out.leanSamples = voice->getControlBlockCounts().leanSamples;
    return out;
}

// Blocks of 7, 64 and 256 against the host-sample reference: same bits, state
// and phases, and (from 64) the case's share of lean stretches until the
// release ends (about 30 ms after the note-off).
inline void expectBlocksEqualReference(const ScriptedCase& c, QualityMode quality, const ScriptedRender& reference)
{
    for (int blockSize : { 7, 64, 256 })
    {
        SCOPED_TRACE(testing::Message() << c.name << ", quality " << int(quality) << ", blocks of " << blockSize);
        const ScriptedRender block = renderScript(c, quality, blockSize);
        EXPECT_EQ(firstDifference(block.left, block.right, reference.left, reference.right), -1);
        EXPECT_EQ(block.active, reference.active);
        EXPECT_EQ(block.note, reference.note);
        EXPECT_EQ(block.phases, reference.phases) << "oscillator phases";
        const auto internal = static_cast<double>(11005 + 1440) * qualityToFactor(quality);
        if (blockSize >= 64)
        {
            EXPECT_GT(static_cast<double>(block.leanSamples), c.leanShare * internal) << "lean stretches";
        }
    }
}
} // namespace tembra::test
