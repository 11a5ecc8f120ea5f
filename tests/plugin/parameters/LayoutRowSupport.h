// Expected rows of the parameter layout tests: ID, name, kind, range,
// default and, for a choice, the number of texts and the default's text.
#pragma once

#include "LayoutTestSupport.h"

#include "plugin/parameters/ParameterLayoutBuilder.h"

#include <gtest/gtest.h>

#include <string>

namespace tembra::parameters::test
{
// Lets a test state expected declarations as compact rows and compare them with the shared layout.
// The real, choice and toggle builders fill in the parts of a row that follow from its kind, and
// expectRows then finds each declaration by ID and compares it. Placement is checked separately:
// expectGroupBounds by absolute position, expectAdjacent by the distance between two IDs.
struct ExpectedRow
{
    const char* id;
    const char* name;
    ParameterKind kind;
    ParameterRange range;
    float defaultValue;
    int choiceCount;
    const char* defaultText;
};

// The count of 0 and the empty text are placeholders; expectRows reads those two fields only for
// choices.
inline ExpectedRow real(const char* id, const char* name, float start, float end, float interval, float skew, float defaultValue)
{
    return { id, name, ParameterKind::floating, { start, end, interval, skew, false }, defaultValue, 0, "" };
}

// The value of a choice is its zero-based index, so a choice with 2 texts has the range 0 to 1 in
// steps of 1.
inline ExpectedRow choice(const char* id, const char* name, int count, int defaultIndex, const char* defaultText)
{
    return { id, name, ParameterKind::choice, { 0.0f, static_cast<float>(count - 1), 1.0f, 1.0f, false },
             static_cast<float>(defaultIndex), count, defaultText };
}

inline ExpectedRow toggle(const char* id, const char* name, bool on)
{
    return { id, name, ParameterKind::boolean, { 0.0f, 1.0f, 1.0f, 1.0f, false }, on ? 1.0f : 0.0f, 0, "" };
}

// Every field of the declaration must match the row exactly.
template <std::size_t Count>
void expectRows(const ExpectedRow (&rows)[Count])
{
    for (const ExpectedRow& row : rows)
    {
        // find() throws for an unknown ID, so the lookup is checked first. A failure here returns
        // from this helper and skips the remaining rows, but the calling test carries on.
        ASSERT_TRUE(has(row.id)) << row.id;
        const auto& d = find(row.id);
        EXPECT_EQ(d.name, row.name) << row.id;
        EXPECT_EQ(d.kind, row.kind) << row.id;
        EXPECT_EQ(d.range, row.range) << row.id;
        EXPECT_EQ(d.defaultValue, row.defaultValue) << row.id;
        if (row.kind == ParameterKind::choice)
        {
            ASSERT_EQ(d.choiceCount(), row.choiceCount) << row.id;
            // The default is stored as a float holding a whole index, hence the cast before it
            // picks the text.
            EXPECT_EQ(d.choices->at(static_cast<std::size_t>(row.defaultValue)), row.defaultText) << row.id;
        }
    }
}

struct GroupBounds
{
    std::size_t first;
    const char* firstId;
    std::size_t last;
    const char* lastId;
};

template <std::size_t Count>
void expectGroupBounds(const GroupBounds (&groups)[Count])
{
    for (const GroupBounds& g : groups)
    {
        // Checking last covers first as well, provided a row keeps first <= last.
        ASSERT_GT(layout().size(), g.last);
        EXPECT_EQ(layout()[g.first].id, g.firstId) << "position " << g.first;
        EXPECT_EQ(layout()[g.last].id, g.lastId) << "position " << g.last;
    }
}

// Each pair follows directly one after the other.
template <std::size_t Count>
void expectAdjacent(const std::pair<const char*, const char*> (&pairs)[Count])
{
    for (const auto& [earlier, later] : pairs)
        EXPECT_EQ(positionOf(earlier) + 1, positionOf(later)) << earlier << " then " << later;
}

} // namespace tembra::parameters::test
