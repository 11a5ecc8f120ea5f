// ADSR advanced without reading its output: every level read later (the next
// output, the current level, a release or retime from mid-stage) is the one a
// fully computed envelope gives, bit for bit, under both curve laws.
#include "engine/modulation/Adsr.h"

#include <gtest/gtest.h>

#include <functional>

using tembra::ADSR;

namespace
{
ADSR::Parameters curvedParameters(std::uint8_t law)
{
    ADSR::Parameters p {};
    p.attackSeconds = 0.004f;
    p.decaySeconds = 0.006f;
    p.sustainLevel = 0.35f;
    p.releaseSeconds = 0.005f;
    p.attackCurve = 0.7f;
    p.decayCurve = -0.45f;
    p.releaseCurve = 0.3f;
    p.curveLaw = law;
    return p;
}

struct Event
{
    int at;
    std::function<void(ADSR&)> apply;
};

// Runs two envelopes through the same events: one computes every sample, the
// other only every `readEvery` samples (and at each event).
void expectSameLevels(std::uint8_t law, int readEvery, const std::vector<Event>& events, int samples)
{
    ADSR full, lazy;
    for (ADSR* e : { &full, &lazy })
    {
        e->prepare(48000.0);
        e->setParameters(curvedParameters(law));
        e->noteOn(true);
    }
    std::size_t next = 0;
    for (int i = 0; i < samples; ++i)
    {
        while (next < events.size() && events[next].at == i)
        {
            events[next].apply(full);
            events[next].apply(lazy);
            ++next;
        }
        const float reference = full.processSample();
        if (i % readEvery == 0)
            ASSERT_EQ(lazy.processSample(), reference) << "sample " << i;
        else
        {
            lazy.advanceUnobservedSample();
            ASSERT_EQ(lazy.getCurrentLevel(), full.getCurrentLevel()) << "sample " << i;
        }
        ASSERT_EQ(lazy.getStage(), full.getStage()) << "sample " << i;
    }
}
} // namespace

TEST(AdsrUnobserved, LevelsMatchAFullyComputedEnvelope)
{
    const std::vector<Event> events {
        { 250, [](ADSR& e) { e.noteOff(); } },                 // release from mid-decay
        { 300, [](ADSR& e) { e.noteOn(false); } },             // restart from mid-release
        { 330, [](ADSR& e) {                                   // retime the attack mid-stage
              auto p = curvedParameters(e.getParameters().curveLaw);
              p.attackSeconds = 0.009f;
              p.attackCurve = -0.2f;
              e.setParameters(p);
          } },
        { 900, [](ADSR& e) { e.noteOff(); } },
    };
    for (std::uint8_t law : { std::uint8_t { 0 }, std::uint8_t { 1 } })
        for (int readEvery : { 1, 7, 1000000 })
        {
            SCOPED_TRACE(testing::Message() << "law " << int(law) << ", read every " << readEvery);
            expectSameLevels(law, readEvery, events, 1400);
        }
}
