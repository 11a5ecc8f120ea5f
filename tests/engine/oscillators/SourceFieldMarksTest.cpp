// Copies handed only the fields routes marked end in the state of copies
// handed the whole record: the same stored records, the same flags and the
// same samples bit for bit; and marked fields compare as the record does.
#include "engine/oscillators/Oscillator.h"
#include "engine/oscillators/SourceFieldMarks.h"
#include "tests/engine/oscillators/SourceRig.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cstddef>
#include <functional>
#include <limits>
#include <vector>

namespace
{
using namespace tembra;
using test::sourceRecord;

// Checks that a source record handed over field by field leaves oscillators exactly where a full
// hand-over leaves them. The first test covers the marks alone: marking a field, comparing two
// records over the marked fields, and subtracting one set of marks from another. The second drives
// two sets of three oscillators through one sequence of record changes, one set by whole record
// and the other by marks, and compares both after each step. State carries over between steps, so
// their order is part of what is tested.
constexpr float nan = std::numeric_limits<float>::quiet_NaN();

TEST(SourceFieldMarks, MarkedFieldsCompareAsTheWholeRecordDoes)
{
    struct Case
    {
        const char* name;
        float a, b;
    };
    // The last three rows tell comparison by value from comparison by bytes: 0.0f equals -0.0f
    // though their bits differ, and NaN differs from itself though its bits agree.
    const Case cases[] = { { "same", 0.5f, 0.5f }, { "moved", 0.5f, 0.6f }, { "signed zeros", 0.0f, -0.0f },
                           { "NaN", nan, nan }, { "NaN and a number", nan, 0.5f } };
    for (const auto& c : cases)
    {
        auto x = sourceRecord(0);
        auto y = x;
        x.detail2 = c.a;
        y.detail2 = c.b;
        x.partialLevels[40] = 0.25f; // unmarked: ignored
        SourceFieldMarks marks;
        ASSERT_TRUE(marks.markIn(x, &x.detail2));
        // Levels the unmarked field again, so that x == y now depends on detail2 alone and can
        // serve as the expected answer.
        x.partialLevels[40] = y.partialLevels[40];
        EXPECT_EQ(marks.same(x, y), x == y) << c.name;
        y.partialLevels[40] = 0.75f;
        EXPECT_EQ(marks.same(x, y), c.a == c.b) << c.name << ", an unmarked field differing";
    }
    auto x = sourceRecord(0);
    auto y = x;
    // One below the 4095 that sourceRecord sets, so the smallest integer difference has to be
    // noticed.
    y.pitchScale = 4094;
    SourceFieldMarks integers;
    ASSERT_TRUE(integers.markIn(x, &x.pitchScale));
    EXPECT_FALSE(integers.same(x, y));
    // A variable outside x has no offset within the record, so markIn must refuse its address.
    float outside = 0.0f;
    EXPECT_FALSE(integers.markIn(x, &outside));

    // Marks that leave: what was marked and is no longer.
    SourceFieldMarks before, now;
    ASSERT_TRUE(before.markIn(x, &x.detail1));
    ASSERT_TRUE(before.markIn(x, &x.detail2));
    ASSERT_TRUE(now.markIn(x, &x.detail2));
    y = x;
    y.detail2 = 0.9f;
    // Taking now {detail2} from before {detail1, detail2} leaves detail1, which is still equal
    // here; the changed detail2 must not count.
    EXPECT_TRUE(before.without(now).same(x, y));
    y.detail1 = 0.9f;
    EXPECT_FALSE(before.without(now).same(x, y));
}

// One change to the running record. Each field that move changes must be listed in fields, or the
// marked copies would not receive it; listing an unchanged field is allowed, as "the same values
// again" does.
struct Step
{
    const char* name;
    std::function<void(OscillatorSourceParameters&)> move;
    std::vector<std::size_t> fields; // byte offsets moved
};

TEST(OscillatorParameters, MarkedHandOverEndsInTheWholeHandOversState)
{
    using P = OscillatorSourceParameters;
    struct Start
    {
        const char* name;
        P record;
    };
    auto spectral = sourceRecord(0);
    spectral.synthesisCore = 2;
    std::vector<Start> starts { { "wavetable", sourceRecord(0) }, { "Vintage", sourceRecord(1, 1) },
                                { "spectral core", spectral } };
    const std::size_t detail1 = offsetof(P, detail1), detail2 = offsetof(P, detail2);
    // Marks go by byte offset, so an array element needs its own: element 3 lies three floats past
    // the start of waveCircuit.
    const std::size_t circuit3 = offsetof(P, waveCircuit) + 3 * sizeof(float);
    const std::size_t engine = offsetof(P, engine), character = offsetof(P, character);
    const std::vector<Step> steps {
        { "detail 1 moves", [](P& p) { p.detail1 = 0.4f; }, { detail1 } },
        { "detail 1 and 2 move", [](P& p) { p.detail1 = 0.7f; p.detail2 = 0.3f; }, { detail1, detail2 } },
        { "the same values again", [](P&) {}, { detail1, detail2 } },
        { "past the end (clamped)", [](P& p) { p.detail1 = 1.6f; }, { detail1 } },
        { "back in range", [](P& p) { p.detail1 = 0.5f; }, { detail1 } },
        { "a wave circuit control", [](P& p) { p.waveCircuit[3] = 0.8f; }, { circuit3 } },
        { "character", [](P& p) { p.character = 0.9f; }, { character } },
        { "the engine, to FM operators", [](P& p) { p.engine = static_cast<std::int32_t>(SourceEngine::fmOperators); }, { engine } },
        { "FM operators again", [](P& p) { p.detail1 = 0.2f; }, { detail1 } },
        { "the engine, back", [](P& p) { p.engine = 0; }, { engine } },
    };

    for (const auto& start : starts)
    {
        SCOPED_TRACE(start.name);
        std::array<Oscillator, 3> whole, marked;
        for (auto* set : { &whole, &marked })
            for (auto& o : *set)
            {
                o.prepare(48000.0, &WavetableBank::factory(), 48000.0);
                o.setFrequency(220.0);
                o.reset(0.25);
            }
        P record = start.record;
        Fm4Parameters fm {};
        // Both sets first take the whole record, since marks only carry changes to a record
        // already stored.
        Oscillator::setUnisonSourceParameters(whole, record, fm);
        Oscillator::setUnisonSourceParameters(marked, record, fm);
        for (const auto& step : steps)
        {
            SCOPED_TRACE(step.name);
            // Only the first field is looked at, so a step that changes the engine must list it
            // first.
            if (start.record.synthesisCore == 2 && step.fields.front() == engine)
                continue; // the engine rows are no core controls
            step.move(record);
            SourceFieldMarks marks;
            for (std::size_t f : step.fields)
                ASSERT_TRUE(marks.mark(f, f != engine));
            Oscillator::setUnisonSourceParameters(whole, record, fm);
            Oscillator::setUnisonSourceFields(marked, record, fm, marks);
            for (std::size_t c = 0; c < whole.size(); ++c)
            {
                ASSERT_TRUE(whole[c].sourceParameters() == marked[c].sourceParameters()) << "copy " << c;
                ASSERT_EQ(whole[c].sourceChanged, marked[c].sourceChanged) << "copy " << c;
                // Rendering moves both sets on by the same 96 samples, so the next step meets them
                // in mid-signal and not freshly reset.
                for (int i = 0; i < 96; ++i)
                {
                    const float a = whole[c].processSample(0.3f, 0.0, OscWarpMode::off, 0.0f, 0.0f, OscWarpMode::off, 0.0f, false);
                    const float b = marked[c].processSample(0.3f, 0.0, OscWarpMode::off, 0.0f, 0.0f, OscWarpMode::off, 0.0f, false);
                    ASSERT_EQ(std::bit_cast<std::uint32_t>(a), std::bit_cast<std::uint32_t>(b)) << "copy " << c << ", sample " << i;
                }
            }
        }
    }
}
} // namespace
