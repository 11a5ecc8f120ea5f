// Work a voice skips when nobody reads it never changes its sound: the same
// notes rendered with the full source record every sample (telemetry) and
// with the lean path (generators advanced unread) are identical, bit for bit.
#include "tests/engine/voice/VoiceTestSupport.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
using namespace tembra;

// Curves all three timed stages and keeps them short enough for the 12000-sample render at 48 kHz:
// nominally 960 samples of attack, 7200 of decay and 4800 of release.
void curved(AdsrParameters& a)
{
    a.curveLaw = 1;
    a.attackSeconds = 0.02f;
    a.attackCurve = 0.6f;
    a.decaySeconds = 0.15f;
    a.decayCurve = -0.5f;
    a.sustainLevel = 0.4f;
    a.releaseSeconds = 0.1f;
    a.releaseCurve = 0.4f;
}

struct Rendered
{
    test::Stereo audio;
    std::vector<float> envelopes; // ENV 1..8 of the source record at each telemetry sample
};

// Renders a note and its release; telemetry every `telemetryEvery` host samples (0: never).
Rendered renderNote(const SynthVoiceParameters& p, QualityMode quality, int telemetryEvery)
{
    // A new voice for each render, so no generator state carries over from the previous one.
    auto voice = test::makeVoice(48000.0, quality, p);
    voice->noteOn(60, 0.7f, 1, 1, -1.0, 0.0f, false, nullptr);
    constexpr int samples = 12000;
    Rendered rendered { { std::vector<float>(samples), std::vector<float>(samples) }, {} };
    auto& out = rendered.audio;
    for (int i = 0; i < samples; ++i)
    {
        // With the curved() times, decay spans samples 960 to 8160, so the release begins from a
        // level still moving towards sustain. The note ends before sample 4000 is processed.
        if (i == 4000) // mid-decay
            voice->noteOff();
        // The test for a positive interval comes first because an interval of 0 would divide by
        // zero in the remainder.
        const bool telemetry = telemetryEvery > 0 && i % telemetryEvery == 0;
        voice->processSample(out.left[static_cast<std::size_t>(i)], out.right[static_cast<std::size_t>(i)], telemetry,
                             false, 0u);
        // The step is fixed at 29, whatever the interval, so renders with intervals 1 and 29 read
        // the same samples (0, 29, 58 and so on) and their lists compare index by index. Each read
        // must fall on a telemetry sample, so a new interval has to divide 29 or this step must
        // change with it.
        if (telemetryEvery > 0 && i % 29 == 0 && voice->isActive())
        {
            const auto& s = voice->getModulationSources();
            for (float v : { s.env1, s.env2, s.env3, s.env4, s.env5, s.env6, s.env7, s.env8 })
                rendered.envelopes.push_back(v);
        }
    }
    return rendered;
}
} // namespace

TEST(VoiceLeanPath, SkippedGeneratorsLeaveTheSoundUnchanged)
{
    struct Case
    {
        const char* name;
        std::function<void(SynthVoiceParameters&)> edit;
    };
    const Case cases[] = {
        { "default record", [](SynthVoiceParameters&) {} },
        { "curved envelopes", [](SynthVoiceParameters& p) {
              curved(p.ampEnvelope);
              for (auto& e : p.envelopes)
                  curved(e.adsr);
              // One envelope stays on law 0 with the same curve amounts, so a single render runs
              // both laws.
              p.envelopes[2].adsr.curveLaw = 0;
          } },
        { "FM bank reads ENV 3", [](SynthVoiceParameters& p) {
              for (auto& e : p.envelopes)
                  curved(e.adsr);
              p.fm4.modSource = 6;
              p.fm4.modDepth = 0.5f;
          } },
        { "unison and two filters", [](SynthVoiceParameters& p) {
              curved(p.ampEnvelope);
              p.unisonVoices = 4;
              p.detuneCents = 15.0f;
              p.filterRoute = { 0, 1, 2, 1, 2, 2 };
              p.filterPair12.resonance = 0.5f;
          } },
    };
    for (const auto& c : cases)
        for (QualityMode quality : { QualityMode::eco, QualityMode::normal })
        {
            SCOPED_TRACE(testing::Message() << c.name << ", quality " << int(quality));
            // Starts from defaults for each quality, so edits from one case never reach the next.
            SynthVoiceParameters p;
            c.edit(p);
            const auto lean = renderNote(p, quality, 0).audio;
            const auto fullRender = renderNote(p, quality, 1);
            const auto mixedRender = renderNote(p, quality, 29);
            const auto& full = fullRender.audio;
            const auto& mixed = mixedRender.audio;
            // The envelopes read after unread stretches (releases from mid-stage included).
            ASSERT_EQ(mixedRender.envelopes.size(), fullRender.envelopes.size());
            for (std::size_t i = 0; i < fullRender.envelopes.size(); ++i)
                ASSERT_EQ(mixedRender.envelopes[i], fullRender.envelopes[i]) << "envelope read " << i;
            // Two silent renders would match trivially; this demands signal before the release.
            EXPECT_GT(test::rms(full.left, 0, 4000), 1.0e-3);
            // The comparison is exact, with no tolerance. The first mismatch ends the whole test,
            // including the cases still to come.
            for (std::size_t i = 0; i < full.left.size(); ++i)
            {
                ASSERT_EQ(lean.left[i], full.left[i]) << i;
                ASSERT_EQ(lean.right[i], full.right[i]) << i;
                ASSERT_EQ(mixed.left[i], full.left[i]) << i;
                ASSERT_EQ(mixed.right[i], full.right[i]) << i;
            }
        }
}
