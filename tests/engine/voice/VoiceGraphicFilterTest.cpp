// The voice's filter set-up drives the graphic filter: with its switch on,
// each filter's graphic nodes move with the cutoff modulation, also when an
// update only retunes the filters, and the graphic design shapes the sound.
#include "tests/engine/voice/VoiceTestSupport.h"
#include "tests/support/ModulationRoute.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace
{
using namespace tembra;

GraphicFilterParameters peakNode(float strength)
{
    GraphicFilterParameters g;
    g.enabled = true;
    g.frames[0].nodes[0] = { true, 0.5f, strength, 6 };
    return g;
}

double nodeFrequency(const CharacterFilter& f)
{
    const VectorGraphicFilter& g = f.graphic();
    return std::atan(g.section(0).g) * g.internalSampleRate() / std::numbers::pi;
}
} // namespace

TEST(VoiceGraphicFilter, NodesFollowTheCutoffModulationOnEveryUpdate)
{
    SynthVoiceParameters p;
    p.filterRoute = { 2, 2, 2, 2, 2, 2 };
    p.filterPair12.cutoffHz = 1000.0f;
    p.filterPair12.graphicFilter[0] = peakNode(0.8f);
    p.modulationSlots[0] = test::route(ModSource::lfo1, ModDestination::filter1Cutoff, 0.4f);
    auto voice = test::makeVoice(48000.0, QualityMode::high, p);
    voice->noteOn(60, 0.8f, 1, 1, -1.0, 0.0f, false, nullptr);
    std::vector<float> left(64), right(64);
    double lowest = 1.0e9, highest = 0.0;
    for (int b = 0; b < 400; ++b)
    {
        voice->setParameters(p);
        voice->renderBlock(left.data(), right.data(), 64);
        // Offset in semitones = the cutoff modulation = 12 log2(centre / knob).
        const double offset = 12.0 * std::log2(voice->getFilterCutoffs()[0] / 1000.0);
        const double expected = 514.4608572090848 * std::pow(2500.0, offset / 136.8 + 0.5 + 0.5 - 1.0);
        for (const CharacterFilter* f : { &test::probe(*voice).filter1Left(), &test::probe(*voice).filter1Right() })
            ASSERT_NEAR(nodeFrequency(*f), expected, 1.0e-3 * expected) << "block " << b;
        lowest = std::min(lowest, expected);
        highest = std::max(highest, expected);
    }
    EXPECT_GT(highest / lowest, 1.5); // the LFO moved the nodes
    EXPECT_GT(voice->getControlBlockCounts().filterRetunes, 0u); // through the retune path too
}

TEST(VoiceGraphicFilter, GraphicDesignShapesTheVoice)
{
    auto render = [](bool graphic) {
        SynthVoiceParameters p;
        p.filterRoute = { 2, 2, 2, 2, 2, 2 };
        p.filterPair12.graphicFilter[0].enabled = graphic;
        // A "Low pass" node low in the range.
        p.filterPair12.graphicFilter[0].frames[0].nodes[0] = { true, 0.1f, 0.5f, 1 };
        auto voice = test::makeVoice(48000.0, QualityMode::high, p);
        voice->noteOn(60, 0.8f, 1, 1, -1.0, 0.0f, false, nullptr);
        std::vector<float> left(4800), right(4800);
        voice->renderBlock(left.data(), right.data(), 4800);
        double energy = 0.0;
        for (std::size_t i = 2400; i < left.size(); ++i)
            energy += static_cast<double>(left[i]) * left[i];
        return energy;
    };
    const double open = render(false), shaped = render(true);
    ASSERT_GT(open, 0.0);
    EXPECT_LT(shaped, 0.5 * open);
}

TEST(VoiceGraphicFilter, ReferenceModeMovesTheNodesWithTheKnob)
{
    // The knob an octave above the reference: the nodes sit 12 semitones up.
    SynthVoiceParameters p;
    p.filterRoute = { 2, 2, 2, 2, 2, 2 };
    p.filterPair12.cutoffHz = 2000.0f;
    p.filterPair12.manualReferenceHz[0] = 1000.0f;
    p.filterPair12.graphicFilter[0] = peakNode(0.8f);
    auto voice = test::makeVoice(48000.0, QualityMode::high, p);
    voice->noteOn(60, 0.8f, 1, 1, -1.0, 0.0f, false, nullptr);
    std::vector<float> left(64), right(64);
    voice->setParameters(p);
    voice->renderBlock(left.data(), right.data(), 64);
    const double expected = 514.4608572090848 * std::pow(2500.0, 12.0 / 136.8);
    EXPECT_NEAR(nodeFrequency(test::probe(*voice).filter1Left()), expected, 1.0e-3 * expected);
}
