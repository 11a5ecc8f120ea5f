// The comb line (8,192 samples, on the heap) is left unwritten when a filter
// is built, so a filter that never runs a comb model never touches its pages. A comb model
// must therefore clear the line before it first reads it, however the filter
// reaches that model. Filters built on memory full of a stale pattern are
// checked bit for bit against filters built on zeroed memory, which is what
// every filter started from before.
#include "engine/filters/CharacterFilter.h"
#include "tests/support/AllocationGuard.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

using namespace tembra;

namespace
{
constexpr double rate = 48000.0;
constexpr int burstLength = 64;
constexpr std::size_t runLength = 4096;

// Leaves freed heap blocks of the comb line's size (and larger) holding
// `fill`, so that the line the filter takes from the heap next is likely one
// of them (the allocator reuses an exact fit first).
void leaveStaleHeapBlocks(unsigned char fill)
{
    constexpr std::size_t lineBytes = CharacterFilter::combLength * sizeof(float);
    std::vector<void*> blocks;
    for (const std::size_t bytes : { lineBytes, lineBytes, lineBytes, lineBytes, 2 * lineBytes, 3 * lineBytes })
    {
        blocks.push_back(::operator new(bytes));
        std::memset(blocks.back(), fill, bytes);
    }
    for (void* b : blocks)
        ::operator delete(b);
}

// A filter constructed in storage, and with a comb line from heap blocks,
// that hold `fill` in every byte beforehand (0x3f: every float of the line
// reads about 0.75).
class FilterInStorage
{
public:
    explicit FilterInStorage(unsigned char fill)
        : bytes(::operator new(sizeof(CharacterFilter), std::align_val_t { alignof(CharacterFilter) }))
    {
        std::memset(bytes, fill, sizeof(CharacterFilter));
        leaveStaleHeapBlocks(fill);
        filter = ::new (bytes) CharacterFilter();
    }
    ~FilterInStorage()
    {
        filter->~CharacterFilter();
        ::operator delete(bytes, std::align_val_t { alignof(CharacterFilter) });
    }
    FilterInStorage(const FilterInStorage&) = delete;
    FilterInStorage& operator=(const FilterInStorage&) = delete;

    CharacterFilter& operator*() const noexcept { return *filter; }

private:
    void* bytes;
    CharacterFilter* filter;
};

constexpr unsigned char zeroed = 0x00;
constexpr unsigned char stale = 0x3f;

// A short noise burst and then silence: the echoes of the burst, and nothing
// else, must come out of the line.
std::vector<float> burstThenSilence(std::size_t length)
{
    std::vector<float> x(length, 0.0f);
    std::uint32_t seed = 12345u;
    for (int i = 0; i < burstLength; ++i)
    {
        seed = seed * 1664525u + 1013904223u;
        x[static_cast<std::size_t>(i)] = static_cast<float>(seed >> 8) / 16777216.0f - 0.5f;
    }
    return x;
}

// Runs the input through the filter; appends to `out`. Counts allocations.
void run(CharacterFilter& f, const std::vector<float>& input, std::vector<float>& out, std::size_t& allocations)
{
    test::AllocationGuard guard;
    for (float x : input)
        out.push_back(f.processSample(x, 1.5f, DriveStyle::tanh));
    allocations += guard.allocations();
}

struct CombCase
{
    const char* name;
    FilterModel model;
    FilterMode mode;
    bool feedforward;
    float loopToneHz;
    float cutoffHz;
    float resonance;
};

const CombCase combCases[] = {
    { "comb, feedback, low-pass", FilterModel::comb, FilterMode::lowPass, false, 0.0f, 700.0f, 0.9f },
    { "comb, feedback, high-pass", FilterModel::comb, FilterMode::highPass, false, 0.0f, 300.0f, 0.8f },
    { "comb, feedback with loop tone, negative", FilterModel::comb, FilterMode::combNegative, false, 2500.0f, 440.0f, 0.85f },
    { "comb, feed-forward, positive", FilterModel::comb, FilterMode::combPositive, true, 0.0f, 200.0f, 1.0f },
    { "comb, feed-forward with loop tone", FilterModel::comb, FilterMode::combPositive, true, 1200.0f, 30.0f, 0.7f },
    { "damped comb", FilterModel::dampedComb, FilterMode::lowPass, false, 0.0f, 500.0f, 0.95f },
};

// How the filter reaches its comb model.
enum class Route
{
    firstModelAfterPrepare, // prepared, then set to the comb as its first model
    firstModelBeforePrepare, // set to the comb, then prepared
    afterOtherModels, // played through other models first, then switched to the comb
    afterOtherCombAndReset, // played through the other comb model, reset, then switched
};

const Route routes[] = { Route::firstModelAfterPrepare, Route::firstModelBeforePrepare, Route::afterOtherModels,
                         Route::afterOtherCombAndReset };

void configure(CharacterFilter& f, const CombCase& c)
{
    f.setCombFeedforward(c.feedforward);
    f.setCombLoopToneHz(c.loopToneHz);
    f.setMode(c.mode);
    f.setCutoffAndResonance(c.cutoffHz, c.resonance);
}

// Output of one case along one route; `allocations` counts what the audio
// thread's part (model switches, settings, samples) allocated.
std::vector<float> render(unsigned char fill, const CombCase& c, Route route, std::size_t& allocations)
{
    FilterInStorage storage(fill);
    CharacterFilter& f = *storage;
    const auto input = burstThenSilence(runLength);
    std::vector<float> out;
    out.reserve(4 * input.size()); // no growth while the allocations are counted
    if (route == Route::firstModelBeforePrepare)
    {
        f.setModel(c.model);
        f.prepare(rate, rate);
    }
    else
    {
        f.prepare(rate, rate);
    }
    test::AllocationGuard guard;
    switch (route)
    {
        case Route::firstModelAfterPrepare: f.setModel(c.model); break;
        case Route::firstModelBeforePrepare: break;
        case Route::afterOtherModels:
            for (FilterModel other : { FilterModel::clean, FilterModel::ladder, FilterModel::onePole })
            {
                f.setModel(other);
                f.setMode(FilterMode::lowPass);
                f.setCutoffAndResonance(1200.0f, 0.5f);
                run(f, input, out, allocations);
            }
            f.setModel(c.model);
            break;
        case Route::afterOtherCombAndReset:
            f.setModel(c.model == FilterModel::comb ? FilterModel::dampedComb : FilterModel::comb);
            f.setCutoffAndResonance(900.0f, 0.9f);
            run(f, input, out, allocations);
            f.reset();
            f.setModel(c.model);
            break;
    }
    configure(f, c);
    allocations += guard.allocations();
    run(f, input, out, allocations);
    return out;
}

const char* routeName(Route r)
{
    switch (r)
    {
        case Route::firstModelAfterPrepare: return "first model after prepare";
        case Route::firstModelBeforePrepare: return "first model before prepare";
        case Route::afterOtherModels: return "after other models";
        case Route::afterOtherCombAndReset: return "after the other comb and a reset";
    }
    return "";
}

// Index of the first sample whose bits differ, or -1.
long firstDifference(const std::vector<float>& a, const std::vector<float>& b)
{
    if (a.size() != b.size())
        return 0;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::bit_cast<std::uint32_t>(a[i]) != std::bit_cast<std::uint32_t>(b[i]))
            return static_cast<long>(i);
    return -1;
}
} // namespace

TEST(CharacterFilterCombLine, CombModelsPlayAsFromAZeroedLineWhateverTheMemoryHeld)
{
    for (const auto& c : combCases)
        for (Route route : routes)
        {
            std::size_t allocations = 0;
            const auto fromZeroed = render(zeroed, c, route, allocations);
            const auto fromStale = render(stale, c, route, allocations);
            EXPECT_EQ(firstDifference(fromStale, fromZeroed), -1) << c.name << ", " << routeName(route);
            EXPECT_EQ(allocations, 0u) << c.name << ", " << routeName(route);

            // The comb plays out of its line: the burst comes back as echoes
            // in the silence after it, where stale samples would have shown.
            float echoes = 0.0f;
            for (std::size_t i = fromZeroed.size() - runLength + burstLength; i < fromZeroed.size(); ++i)
                echoes = std::max(echoes, std::fabs(fromZeroed[i]));
            EXPECT_GT(echoes, 1.0e-3f) << c.name << ", " << routeName(route);
        }
}

// No other member may have depended on the zero-fill a value-initialised
// filter used to get: every model plays the same from stale memory.
TEST(CharacterFilterCombLine, EveryModelPlaysTheSameFromStaleMemory)
{
    const auto input = burstThenSilence(2048);
    for (int m = 0; m < filterModelCount; ++m)
        for (FilterMode mode : { FilterMode::lowPass, FilterMode::bandPass, FilterMode::combNegative })
        {
            std::vector<float> outputs[2];
            for (int k = 0; k < 2; ++k)
            {
                FilterInStorage storage(k == 0 ? zeroed : stale);
                CharacterFilter& f = *storage;
                f.prepare(rate, rate);
                f.setModel(static_cast<FilterModel>(m));
                f.setMode(mode);
                f.setSlope24(true);
                f.setCutoffAndResonance(800.0f, 0.8f);
                for (float x : input)
                    outputs[k].push_back(f.processSample(x, 2.0f, DriveStyle::softClip));
            }
            EXPECT_EQ(firstDifference(outputs[1], outputs[0]), -1)
                << "model " << m << ", mode " << static_cast<int>(mode);
        }
}
