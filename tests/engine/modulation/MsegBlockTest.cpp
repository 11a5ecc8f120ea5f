// MSEG block entry: advanceUnobserved(n) leaves the envelope exactly as n
// calls of advanceUnobservedSample() do, in one-shot, loop and sustain modes
// (held and released), with custom times and tempo sync, gate and parameter
// changes between blocks and block sizes 0, 1, odd and large.
#include "engine/modulation/Mseg.h"

#include "tests/engine/modulation/BlockScript.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

using tembra::MSEG;
using tembra::MsegParameters;

namespace
{
// A named parameter set. The name goes into the failure trace, so a mismatch can be tied to the
// mode that produced it.
struct Setting
{
    std::string name;
    MsegParameters params;
};

std::vector<Setting> settings()
{
    const MsegParameters d = MSEG().getParameters();
    std::vector<Setting> s;
    auto add = [&](const std::string& name, const std::function<void(MsegParameters&)>& edit) {
        MsegParameters p = d;
        p.cycleSeconds = 0.05f; // 2400 samples at 48 kHz
        edit(p);
        s.push_back({ name, p });
    };
    add("one-shot", [](MsegParameters&) {});
    add("loop", [](MsegParameters& p) { p.mode = 1; p.loopStart = 2; p.loopEnd = 6; });
    // Point 7 is the last of the default eight, so the loop spans the whole cycle. At 48 kHz 0.01
    // s is 480 samples, so a long block can cross the wrap several times.
    add("loop, whole cycle, short", [](MsegParameters& p) { p.mode = 1; p.loopStart = 0; p.loopEnd = 7; p.cycleSeconds = 0.01f; });
    add("sustain", [](MsegParameters& p) { p.mode = 2; p.sustainPoint = 3; });
    add("sustain at the start", [](MsegParameters& p) { p.mode = 2; p.sustainPoint = 0; });
    // times[4] stays 0 here, but normalisation pins the last point to 1. With 2400 samples per
    // cycle the loop runs from 0.1 to 0.7, samples 240 to 1680.
    add("custom times, loop", [](MsegParameters& p) {
        p.mode = 1;
        p.customTimes = true;
        p.pointCount = 5;
        p.times = {};
        p.times[1] = 0.1f;
        p.times[2] = 0.15f;
        p.times[3] = 0.7f;
        p.loopStart = 1;
        p.loopEnd = 3;
    });
    // With sync on, cycleSeconds has no effect, so the tempo change at 4100 alters the length and
    // the halved cycle at 3500 does not.
    add("tempo sync, sustain", [](MsegParameters& p) { p.tempoSync = 1; p.syncDivision = 8; p.mode = 2; });
    return s;
}

struct Event
{
    int at;
    std::function<void(MSEG&)> apply;
};

// The lambdas hold their own copy of p. In the 2400-sample settings the release at 1800 falls
// inside the first cycle, after sustain point 3 was reached near sample 1029 (3/7 of 2400).
std::vector<Event> script(const MsegParameters& p)
{
    return {
        { 0, [](MSEG& m) { m.noteOn(); } },
        { 1800, [](MSEG& m) { m.noteOff(); } },
        { 3000, [](MSEG& m) { m.noteOn(); } },
        { 3500, [p](MSEG& m) { // shorter cycle mid-run
              auto q = p;
              q.cycleSeconds *= 0.5f;
              m.setParameters(q);
          } },
        { 4100, [](MSEG& m) { m.setTempoBpm(97.0); } },
        { 6000, [](MSEG& m) { m.noteOff(); } },
        { 9000, [p](MSEG& m) { // another mode while running
              // Starting again from p also undoes the halved cycle set at 3500.
              auto q = p;
              q.mode = (p.mode + 1) % 3;
              m.setParameters(q);
          } },
    };
}

constexpr int scriptLength = 20000;

const std::vector<std::vector<int>> blockPatterns {
    { 1 }, { 7 }, { 16 }, { 0, 3, 1, 64, 5, 0, 200, 13 }, { scriptLength },
};
} // namespace

TEST(MsegBlock, AdvanceUnobservedEqualsPerSampleAdvance)
{
    for (const auto& s : settings())
        for (const auto& pattern : blockPatterns)
        {
            SCOPED_TRACE(s.name + ", first block " + std::to_string(pattern[0]));
            MSEG reference, blocked;
            for (MSEG* m : { &reference, &blocked })
            {
                m->prepare(48000.0);
                m->setParameters(s.params);
            }
            const auto events = script(s.params);
            tembra::test::runBlockScript(
                reference, blocked, events, pattern, scriptLength,
                [&](int, int n) {
                    for (int i = 0; i < n; ++i)
                        reference.advanceUnobservedSample();
                },
                [&](int, int n) {
                    blocked.advanceUnobserved(n);
                    // Exact equality is intended: the block path has to land on the same
                    // floating-point result as the per-sample path, not just near it.
                    ASSERT_EQ(blocked.currentValue(), reference.currentValue());
                });
            // A failed ASSERT inside a lambda returns from that lambda alone, so the test has to
            // check for it and stop here.
            if (HasFatalFailure())
                return;
            // A negative count must leave the envelope as it is; reference is not advanced to
            // match.
            blocked.advanceUnobserved(-4);
            ASSERT_TRUE(reference == blocked);
        }
}
