// The page and target model of the editor's navigation: 14 pages (the tabs of
// the hidden tab container) grouped under nine navigation targets. A target is
// named by the tab of its representative page.
#pragma once

#include <array>

namespace tembra::ui::navigation
{
inline constexpr int targetCount = 9;
inline constexpr std::array<const char*, targetCount> names { "HOME", "SOURCES", "MOD", "FILTERS", "VECTOR",
                                                              "FX",   "ARP/SEQ", "PERFORM", "OUTPUT" };
inline constexpr std::array<int, targetCount> pages { 0, 6, 3, 11, 5, 7, 9, 8, 10 };
inline constexpr std::array<const char*, targetCount> keys { "home", "sources", "mod",     "filters", "vector",
                                                             "fx",   "arpseq",  "perform", "output" };

// The target of a tab; HOME counts as VECTOR while it shows the vector workspace.
constexpr int targetOfTab(int tab, bool vectorWorkspaceActive) noexcept
{
    switch (tab)
    {
        case 0: return vectorWorkspaceActive ? 5 : 0;
        case 1:
        case 2:
        case 12: return 6;
        case 4: return 3;
        case 13: return 8;
        default: return tab;
    }
}

// The target step positions away (the arrows step by -1 and +1, wrapping).
constexpr int steppedTarget(int targetPage, int step) noexcept
{
    int position = 0;
    for (int i = 0; i < targetCount; ++i)
        if (pages[static_cast<std::size_t>(i)] == targetPage)
            position = i;
    const int next = ((position + step) % targetCount + targetCount) % targetCount;
    return pages[static_cast<std::size_t>(next)];
}
} // namespace tembra::ui::navigation
