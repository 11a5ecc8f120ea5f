// Additional modulation: the value laws at hand-computed points, and the
// scoped guard that applies a list to a parameter record and restores it.
#include "engine/modulation/ScopedAdditionalModulation.h"

#include "tests/support/AllocationGuard.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

namespace tembra
{
namespace
{
constexpr float inf = std::numeric_limits<float>::infinity();
constexpr float nan = std::numeric_limits<float>::quiet_NaN();

// Returns a reference into the real table, so the cases that use it run with the range, depth and
// law of an actual row rather than with invented ones.
const AdditionalModDescriptor& row(const char* id)
{
    const auto index = additionalModParameterIndex(id);
    EXPECT_GE(index, 0) << id;
    return additionalModDescriptors[static_cast<std::size_t>(index)];
}

// Builds a descriptor in which only the law number, range and depth vary, for laws or ranges that
// are easier to check by hand than those of a table row.
AdditionalModDescriptor law(int mapping, float minimum, float maximum, float depth)
{
    return {"test", "Test", minimum, maximum, depth, 1.0f, mapping, 0, -1, 0};
}

// One hand-computed point of a value law. The text is printed when the point fails, since the loop
// over the cases has no other label.
struct LawCase
{
    const char* what;
    AdditionalModDescriptor descriptor;
    float base;
    float modulation;
    float expected;
};

TEST(AdditionalModulatedValue, WorkedExamples)
{
    // Linear: 20 + 0.5 * 100 = 70, while 20 + 100 = 120 is clamped to 100. Octave: 1 * 2^(0.5 * 4)
    // = 4, while 8 * 2^4 = 128 is clamped to 20. Integer: -2 - 0.5 = -2.5 rounds away from zero to
    // -3. A non-finite base becomes the value in range nearest zero (0.01, 0 or -10) and is then
    // still modulated; a non-finite modulation counts as 0. Law number 17 falls back to linear: 1
    // + 0.5 * 4 = 3.
    const LawCase cases[] = {
        {"linear", row("fineCents"), 20.0f, 0.5f, 70.0f},
        {"linear clamped", row("fineCents"), 20.0f, 1.0f, 100.0f},
        {"linear down", row("fineCents"), 20.0f, -1.0f, -80.0f},
        {"octave up", row("vectorMotionRateHz"), 1.0f, 0.5f, 4.0f},
        {"octave down", row("vectorMotionRateHz"), 1.0f, -1.0f, 1.0f / 16.0f},
        {"octave clamped", row("vectorMotionRateHz"), 8.0f, 1.0f, 20.0f},
        {"integer rounds half away", row("unisonVoices"), 2.0f, 0.5f, 6.0f},
        {"integer negative half", law(2, -24.0f, 24.0f, 1.0f), -2.0f, -0.5f, -3.0f},
        {"ratio dial top", row("filter1SpectrumP3V54"), 1.0f, 0.5f, 4.0f},
        {"ratio dial below one", row("filter1SpectrumP3V54"), 1.0f, -0.25f, 0.4f},
        {"ratio dial bottom", row("filter1SpectrumP3V54"), 1.0f, -1.0f, 0.25f},
        {"ratio dial from 2.5", row("filter1SpectrumP3V54"), 2.5f, 0.0f, 2.5f},
        {"warped +8 at minimum", law(3, 1.0f, 512.0f, 1.0f), 1.0f, 0.0f, 1.0f},
        {"warped +8 full", law(3, 1.0f, 512.0f, 1.0f), 1.0f, 1.0f, 512.0f},
        {"warped -5 full down", law(4, 0.0f, 100.0f, 1.0f), 70.0f, -1.0f, 0.0f},
        {"warped +6 identity", law(6, 20.0f, 2000.0f, 1.0f), 440.0f, 0.0f, 440.0f},
        {"non-finite base above zero", law(0, 0.01f, 60.0f, 1.0f), nan, 0.0f, 0.01f},
        {"non-finite base across zero", law(0, -1.0f, 1.0f, 1.0f), inf, 0.5f, 0.5f},
        {"non-finite base below zero", law(0, -120.0f, -10.0f, 10.0f), -inf, 0.0f, -10.0f},
        {"non-finite modulation", row("fineCents"), 20.0f, nan, 20.0f},
        {"modulation clamped", row("fineCents"), 0.0f, -3.0f, -100.0f},
        {"unknown law is linear", law(17, 0.0f, 10.0f, 4.0f), 1.0f, 0.5f, 3.0f},
    };
    // The tolerance is relative above 1 and absolute below it: an expected 512 may be off by
    // 0.00512, an expected 0.01 by 0.00001. Small results are therefore not held to a precision
    // that float cannot give.
    for (const auto& c : cases)
        EXPECT_NEAR(additionalModulatedValue(c.base, c.modulation, c.descriptor), c.expected,
                    1e-5f * std::max(1.0f, std::fabs(c.expected)))
            << c.what;
}

TEST(AdditionalModulatedValue, WarpedLawIsMonotonicAndStaysInRange)
{
    // Sweeps the modulation from -1 to 1 in steps of 0.1 for each warped law, with the base held
    // at 300.
    for (int mapping : {3, 4, 6})
    {
        const auto d = law(mapping, 20.0f, 2000.0f, 0.5f);
        // Starting at minus infinity lets the first point pass the ordering check without a
        // special case.
        float previous = -inf;
        for (int k = -10; k <= 10; ++k)
        {
            const float v = additionalModulatedValue(300.0f, 0.1f * static_cast<float>(k), d);
            EXPECT_GE(v, previous) << mapping;
            // The small slack allows for rounding when a warped value is mapped back at the ends
            // of the range.
            EXPECT_GE(v, 20.0f - 1e-3f);
            EXPECT_LE(v, 2000.0f + 1e-3f);
            previous = v;
        }
    }
}

// ------------------------------------------------------------ guard

// A small record with the bindings the guard needs: a float per row, the
// integer rows, the three shared engine controls per oscillator and four MSEGs.
struct TestRecord
{
    // Indexed directly by row number. Rows that resolve to another member leave their slot here
    // unused, which costs space but keeps the lookup free of a translation table.
    std::array<float, additionalModRowCount> floats {};
    std::array<std::int32_t, additionalModRowCount> integers {};
    // Indexed by oscillator, then by control, both from 0. Several rows resolve to the same
    // element, which is what makes the engine gate necessary.
    std::array<std::array<float, 3>, 4> sharedControls {};
    std::array<std::int32_t, 4> engines {};
    std::array<MsegParameters, 4> msegs {};
};

// Nine rows in total: 543, the six from 545 to 550, 1676 and 1707. That agrees with the number of
// integer rows found in the real voice record.
bool isIntegerRow(std::int32_t r)
{
    return r == 543 || (r >= 545 && r <= 550) || r == 1676 || r == 1707;
}

// The guard template reaches this overload and the three below through argument-dependent lookup,
// as they are declared after its header. They therefore have to stay in the namespace of
// TestRecord and keep the names the template calls.
float* additionalModParameter(TestRecord& record, std::int32_t r) noexcept
{
    if (r < 0 || r >= additionalModRowCount || isIntegerRow(r))
        return nullptr;
    const auto& d = additionalModDescriptors[static_cast<std::size_t>(r)];
    const std::string_view id(d.parameterId);
    // Rows tied to an engine go to the shared controls, except those with PartialEdges in their
    // id, which keep a float of their own. The position comes from the id itself:
    // osc1Architecture13P2 has '1' at index 3 and '2' at the end, giving oscillator 0 and slot 1.
    if (d.requiredEngine >= 0 && id.find("PartialEdges") == std::string_view::npos)
    {
        const auto oscillator = static_cast<std::size_t>(id[3] - '1');
        const auto slot = static_cast<std::size_t>(id.back() - '1');
        return &record.sharedControls[oscillator][slot];
    }
    // The first time row of an MSEG stands for its second point, hence the + 1. With the first row
    // at 98, mseg1Time5 is row 101 and lands on times[101 - 98 + 1], that is times[4].
    for (std::size_t k = 0; k < 4; ++k)
        if (r >= msegTimeFirstRow[k] && r < msegTimeFirstRow[k] + msegTimeRowCount)
            return &record.msegs[k].times[static_cast<std::size_t>(r - msegTimeFirstRow[k] + 1)];
    return &record.floats[static_cast<std::size_t>(r)];
}

std::int32_t* additionalModIntegerParameter(TestRecord& record, std::int32_t r) noexcept
{
    // Float rows and rows out of range both give null, because isIntegerRow matches only its nine
    // numbers.
    return isIntegerRow(r) ? &record.integers[static_cast<std::size_t>(r)] : nullptr;
}

std::int32_t additionalModOscillatorEngine(const TestRecord& record, int oscillator) noexcept
{
    // Oscillators count from 1. The -1 for other numbers cannot be mistaken for an engine, as
    // engine 0 is a valid one.
    return oscillator >= 1 && oscillator <= 4 ? record.engines[static_cast<std::size_t>(oscillator - 1)] : -1;
}

MsegParameters* additionalModMsegParameters(TestRecord& record, int mseg) noexcept
{
    return mseg >= 1 && mseg <= 4 ? &record.msegs[static_cast<std::size_t>(mseg - 1)] : nullptr;
}

using TestGuard = BasicScopedAdditionalModulation<TestRecord>;

// Keeps the order of the entries, which is also the order in which they are applied. There is room
// for 72.
AdditionalModulation listOf(std::initializer_list<AdditionalModulation::Entry> entries)
{
    AdditionalModulation list;
    for (const auto& e : entries)
        list.entries[static_cast<std::size_t>(list.count++)] = e;
    return list;
}

// Builds a record on which modulation is visible: floats sit in the middle of their range, so they
// can move either way, and integers sit one above their minimum. The shared controls stay at 0.
std::unique_ptr<TestRecord> makeRecord()
{
    auto record = std::make_unique<TestRecord>();
    for (int r = 0; r < additionalModRowCount; ++r)
    {
        const auto& d = additionalModDescriptors[static_cast<std::size_t>(r)];
        record->floats[static_cast<std::size_t>(r)] = 0.5f * (d.minimum + d.maximum);
        record->integers[static_cast<std::size_t>(r)] = static_cast<std::int32_t>(d.minimum) + 1;
    }
    for (auto& mseg : record->msegs)
    {
        // Eight evenly spaced points without custom times: the state in which the guard has to
        // write explicit times before it can modulate one.
        mseg.pointCount = 8;
        mseg.customTimes = false;
        for (std::size_t j = 0; j < mseg.times.size(); ++j)
            mseg.times[j] = 0.25f; // stale values that must come back
    }
    // Engines of oscillators 1 to 4. The gate test relies on the first three.
    record->engines = {12, 0, 13, 5};
    return record;
}

TEST(ScopedAdditionalModulation, AppliesAndRestoresBitForBit)
{
    auto record = makeRecord();
    auto before = std::make_unique<TestRecord>(*record);
    const auto fine = additionalModParameterIndex("fineCents");
    const auto unison = additionalModParameterIndex("unisonVoices");
    {
        record->floats[static_cast<std::size_t>(fine)] = 20.0f;
        record->integers[static_cast<std::size_t>(unison)] = 2;
        // Takes the snapshot again after the two starting values were set. Copying raw bytes
        // includes any padding, which the memcmp at the end compares as well.
        std::memcpy(before.get(), record.get(), sizeof(TestRecord));

        // The list is a temporary that is gone after this statement, so restoring must work from
        // what the guard saved. Row 1933 is the last valid one.
        TestGuard guard(*record, listOf({{fine, 0.5f}, {unison, 0.5f}, {1933, -1.0f}}));
        EXPECT_FLOAT_EQ(record->floats[static_cast<std::size_t>(fine)], 70.0f);
        EXPECT_EQ(record->integers[static_cast<std::size_t>(unison)], 6);
        EXPECT_FLOAT_EQ(record->floats[1933], 0.0f);
        EXPECT_EQ(guard.floatSaveCount(), 2);
        EXPECT_EQ(guard.intSaveCount(), 1);
        EXPECT_EQ(guard.refusedCount(), 0);

        // An owner's own save of an already modulated field is undone in order.
        ASSERT_TRUE(guard.setFloat(&record->floats[static_cast<std::size_t>(fine)], -5.0f));
    }
    EXPECT_EQ(std::memcmp(before.get(), record.get(), sizeof(TestRecord)), 0);
}

TEST(ScopedAdditionalModulation, ZeroValuesAndBadRowsChangeNothing)
{
    auto record = makeRecord();
    const auto before = std::make_unique<TestRecord>(*record);
    {
        // Three entries that must not take a save slot: a valid row with value 0, the first row
        // past the end, and a negative row.
        AdditionalModulation list = listOf({{0, 0.0f}, {1934, 1.0f}, {-1, 1.0f}});
        TestGuard guard(*record, list);
        EXPECT_EQ(guard.floatSaveCount(), 0);
        EXPECT_EQ(std::memcmp(before.get(), record.get(), sizeof(TestRecord)), 0);
    }
    {
        AdditionalModulation bad;
        // A negative count has to behave like an empty list. The second guard is nested inside the
        // first on the same record, so it is also the first to be undone.
        bad.count = -3;
        TestGuard guard(*record, bad);
        bad.count = 1000; // read as 72 entries of row 0 with value 0
        TestGuard guard2(*record, bad);
    }
    EXPECT_EQ(std::memcmp(before.get(), record.get(), sizeof(TestRecord)), 0);
}

TEST(ScopedAdditionalModulation, EvenMsegGetsExplicitTimesWhileItsTimesAreModulated)
{
    auto record = makeRecord();
    const auto before = std::make_unique<TestRecord>(*record);
    const auto time5 = additionalModParameterIndex("mseg1Time5");
    // Pins the row layout: the block starts at 98 with the second point, so the fifth point is
    // three rows further on.
    ASSERT_EQ(time5, 98 + 3);
    {
        TestGuard guard(*record, listOf({{time5, 0.1f}}));
        EXPECT_EQ(guard.timeSaveCount(), 1);
        const auto& mseg = record->msegs[0];
        EXPECT_TRUE(mseg.customTimes);
        // Eight points span 0 to 1 in steps of 1/7. The untouched points must show these even
        // times and not the stale 0.25, otherwise setting customTimes would change the shape of
        // the envelope.
        for (int j = 0; j < 8; ++j)
        {
            if (j == 4)
                continue;
            EXPECT_FLOAT_EQ(mseg.times[static_cast<std::size_t>(j)], static_cast<float>(j) / 7.0f) << j;
        }
        // Modulation is added to the even time, not to the stale one: 4/7 + 0.1 is about 0.671,
        // where the stale value would have given 0.35.
        EXPECT_FLOAT_EQ(mseg.times[4], 4.0f / 7.0f + 0.1f);
        // Other MSEGs are left alone.
        EXPECT_FALSE(record->msegs[1].customTimes);
    }
    // Covers the flag and the stale times together: customTimes is false again and the 0.25 values
    // are back.
    EXPECT_EQ(std::memcmp(before.get(), record.get(), sizeof(TestRecord)), 0);

    // An MSEG that already has its own times keeps them.
    record->msegs[2].customTimes = true;
    // 0.3 + 0.5 = 0.8 shows that the MSEG's own time is the base here. No set of times is saved,
    // because none had to be written.
    record->msegs[2].times[1] = 0.3f;
    {
        TestGuard guard(*record, listOf({{additionalModParameterIndex("mseg3Time2"), 0.5f}}));
        EXPECT_EQ(guard.timeSaveCount(), 0);
        EXPECT_FLOAT_EQ(record->msegs[2].times[1], 0.8f);
    }
    EXPECT_FLOAT_EQ(record->msegs[2].times[1], 0.3f);
}

TEST(ScopedAdditionalModulation, EngineGateChoosesTheSharedControl)
{
    auto record = makeRecord(); // OSC 1 runs engine 12, OSC 2 engine 0, OSC 3 engine 13
    const auto spacing = additionalModParameterIndex("osc1Architecture13P1");
    const auto subLevel = additionalModParameterIndex("osc1Architecture12P1");
    const auto phaseBend = additionalModParameterIndex("osc2EngineDetail0P1");
    const auto overtone3 = additionalModParameterIndex("osc3Architecture13P1");
    // Rows 558 and 1437 lie far apart but resolve to the same control of oscillator 1, so only the
    // running engine decides which of them may write to it.
    ASSERT_EQ(spacing, 558);
    ASSERT_EQ(subLevel, 1437);
    {
        TestGuard guard(*record, listOf({{spacing, 1.0f}}));
        EXPECT_EQ(guard.floatSaveCount(), 0) << "engine 13 row on an engine 12 oscillator";
        EXPECT_FLOAT_EQ(record->sharedControls[0][0], 0.0f);
    }
    {
        // One matching row per oscillator. The controls start at 0, so each one ends up at exactly
        // the value of its entry.
        TestGuard guard(*record, listOf({{subLevel, 0.5f}, {phaseBend, 0.25f}, {overtone3, 0.75f}}));
        EXPECT_FLOAT_EQ(record->sharedControls[0][0], 0.5f);
        EXPECT_FLOAT_EQ(record->sharedControls[1][0], 0.25f);
        EXPECT_FLOAT_EQ(record->sharedControls[2][0], 0.75f);
    }
    EXPECT_FLOAT_EQ(record->sharedControls[0][0], 0.0f);
}

TEST(ScopedAdditionalModulation, FullTablesRefuseInsteadOfDropping)
{
    auto record = makeRecord();
    const auto before = std::make_unique<TestRecord>(*record);
    AdditionalModulation list;
    // Rows 600 to 671 must be plain float rows for this to work: each takes one save, and the
    // result is read back from the float of the same number.
    for (int k = 0; k < 72; ++k)
        list.entries[static_cast<std::size_t>(list.count++)] = {600 + k, 0.5f}; // 72 float rows
    {
        TestGuard guard(*record, list);
        EXPECT_EQ(guard.floatSaveCount(), 72);
        for (int k = 0; k < 72; ++k)
            EXPECT_NE(record->floats[static_cast<std::size_t>(600 + k)], before->floats[static_cast<std::size_t>(600 + k)]);
        // The table holds 80 saves, so a full list of 72 leaves 8 for values the owner sets
        // through setFloat.
        for (int k = 0; k < 8; ++k)
            EXPECT_TRUE(guard.setFloat(&record->floats[static_cast<std::size_t>(k)], 1.0f));
        EXPECT_EQ(guard.floatSaveCount(), 80);
        // The 81st save is refused: the field keeps its value and the refusal is counted.
        const float kept = record->floats[100];
        // Without a free slot the old value could not be restored, so the write itself is refused
        // and the caller learns of it from the result.
        EXPECT_FALSE(guard.setFloat(&record->floats[100], 123.0f));
        EXPECT_FLOAT_EQ(record->floats[100], kept);
        EXPECT_EQ(guard.refusedCount(), 1);
    }
    // The refused write must not disturb the 80 saves before it, which are still undone.
    EXPECT_EQ(std::memcmp(before.get(), record.get(), sizeof(TestRecord)), 0);
}

TEST(ScopedAdditionalModulation, ApplyingAndRestoringAllocatesNothing)
{
    auto record = makeRecord();
    AdditionalModulation list;
    // Steps of 26 spread the 72 entries over the table, from row 0 to row 1846, instead of testing
    // one group of neighbours.
    for (int k = 0; k < 72; ++k)
        list.entries[static_cast<std::size_t>(list.count++)] = {k * 26, 0.3f};
    // Starts after the record and list exist and outlives the guard's scope, so it counts both
    // applying and restoring.
    tembra::test::AllocationGuard allocations;
    {
        TestGuard guard(*record, list);
    }
    EXPECT_EQ(allocations.allocations(), 0u);
}
} // namespace
} // namespace tembra
