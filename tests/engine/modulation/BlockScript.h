// A script of timed events run through two generators: `reference` sample by
// sample, `blocked` in blocks cut by a repeating size pattern and by the
// events; after each block the two must be equal member by member. Shared by
// the block-entry tests of the modulation generators.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace tembra::test
{
// Event: `at` (sample) and `apply(Generator&)`. stepReference(position, n)
// and stepBlocked(position, n) advance their generator by n samples.
template <typename Generator, typename Event, typename StepReference, typename StepBlocked>
void runBlockScript(Generator& reference, Generator& blocked, const std::vector<Event>& events,
                    const std::vector<int>& pattern, int length, StepReference stepReference, StepBlocked stepBlocked)
{
    std::size_t nextEvent = 0;
    std::size_t nextSize = 0;
    int position = 0;
    while (position < length)
    {
        while (nextEvent < events.size() && events[nextEvent].at == position)
        {
            events[nextEvent].apply(reference);
            events[nextEvent].apply(blocked);
            ++nextEvent;
        }
        const int limit = nextEvent < events.size() ? events[nextEvent].at : length;
        const int n = std::min(pattern[nextSize++ % pattern.size()], limit - position);
        stepReference(position, n);
        stepBlocked(position, n);
        if (::testing::Test::HasFatalFailure())
            return;
        ASSERT_TRUE(reference == blocked) << "after the block of " << n << " at sample " << position;
        position += n;
    }
}
} // namespace tembra::test
