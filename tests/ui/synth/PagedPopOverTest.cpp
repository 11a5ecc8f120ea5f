// The page strip of multi-page inspectors: button IDs and layout, selection
// by click, and reconfiguring.
#include "ui/foundation/PagedPopOver.h"

#include <gtest/gtest.h>

#include <vector>

using tembra::ui::inspector::Pages;

namespace
{
// Titles count from 1, so titles(2) gives PAGE 1 and PAGE 2, and titles(0) gives an empty list.
juce::StringArray titles(int n)
{
    juce::StringArray t;
    for (int i = 0; i < n; ++i)
        t.add("PAGE " + juce::String(i + 1));
    return t;
}

// Reads the state each button shows, so a test can compare it with pages.selected, which is kept
// separately.
std::vector<bool> toggles(const Pages& pages)
{
    std::vector<bool> on;
    for (const auto& b : pages.buttons)
        on.push_back(b->getToggleState());
    return on;
}
} // namespace

TEST(InspectorPages, ButtonsShareTheWidthWithGapsAndTheRemainderGoesRight)
{
    struct Case
    {
        int width, pages;
        std::vector<juce::Rectangle<int>> expected;
    };
    // Button j starts at j * width / pages, rounded down, and ends 8 pixels before the next start;
    // the last one has no gap and runs to the right edge. For 100 and 3 the starts are 0, 33 and
    // 66, giving widths 25, 25 and 34. For 10 and 4 the space is smaller than the gap, so widths
    // stop at 0 instead of going negative.
    const Case cases[] = {
        { 100, 3, { { 0, 0, 25, 20 }, { 33, 0, 25, 20 }, { 66, 0, 34, 20 } } },
        { 100, 1, { { 0, 0, 100, 20 } } },
        { 1004, 4, { { 0, 0, 243, 20 }, { 251, 0, 243, 20 }, { 502, 0, 243, 20 }, { 753, 0, 251, 20 } } },
        { 10, 4, { { 0, 0, 0, 20 }, { 2, 0, 0, 20 }, { 5, 0, 0, 20 }, { 7, 0, 3, 20 } } },
    };
    for (const auto& c : cases)
    {
        Pages pages;
        pages.setSize(c.width, 20);
        // The size is already set and no resize follows, so configure itself has to lay out the
        // new buttons.
        pages.configure(titles(c.pages), "x.page", 0);
        ASSERT_EQ(pages.buttons.size(), c.expected.size());
        for (size_t j = 0; j < c.expected.size(); ++j)
            EXPECT_EQ(pages.buttons[j]->getBounds(), c.expected[j]) << c.width << " / " << c.pages << " #" << j;
    }
}

TEST(InspectorPages, ConfigureNamesButtonsAndSelectsTheFirstPageWithoutCallingBack)
{
    Pages pages;
    pages.setSize(400, 29);
    int calls = 0;
    pages.onChange = [&](int) { ++calls; };
    pages.configure({ "ONE", "TWO", "THREE", "FOUR" }, "source.design.page", 3);
    // Moves the selection off page 0, so the second configure has something to reset. triggerClick
    // only posts the click; the dispatch loop must run before the callback arrives.
    pages.buttons[2]->triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil(5);
    ASSERT_EQ(calls, 1);
    EXPECT_EQ(pages.selected, 2);

    // A SafePointer turns null when its component is deleted, which proves that the old button is
    // destroyed and not just hidden.
    juce::Component::SafePointer<juce::Component> old(pages.buttons[0].get());
    pages.configure({ "A", "B" }, "other.page", 1);
    EXPECT_EQ(old, nullptr);
    // Still the one call from the click: going from page 2 back to 0 is silent.
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(pages.selected, 0);
    ASSERT_EQ(pages.buttons.size(), 2u);
    EXPECT_EQ(pages.getNumChildComponents(), 2);
    // Component IDs count from 1, while selected and the onChange argument count from 0.
    EXPECT_EQ(pages.buttons[0]->getComponentID(), "other.page1");
    EXPECT_EQ(pages.buttons[1]->getComponentID(), "other.page2");
    EXPECT_EQ(pages.buttons[1]->getButtonText(), "B");
    EXPECT_EQ(pages.buttons[1]->getTitle(), "B");
    EXPECT_EQ(static_cast<int>(pages.buttons[1]->getProperties()["accentRole"]), 1);
    EXPECT_TRUE(static_cast<bool>(pages.buttons[1]->getProperties()["quiet"]));
    EXPECT_EQ(toggles(pages), (std::vector<bool> { true, false }));
    EXPECT_EQ(pages.buttons[1]->getBounds(), juce::Rectangle<int>(200, 0, 200, 29));
}

TEST(InspectorPages, EveryClickSelectsAndReportsEvenTheSelectedPage)
{
    Pages pages;
    pages.setSize(400, 29);
    std::vector<int> reported;
    pages.onChange = [&](int page) { reported.push_back(page); };
    pages.configure(titles(4), "p", 0);

    pages.buttons[2]->triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil(5);
    EXPECT_EQ(reported, (std::vector<int> { 2 }));
    EXPECT_EQ(toggles(pages), (std::vector<bool> { false, false, true, false }));

    // Clicking the selected page must not toggle it off, and it reports again.
    pages.buttons[2]->triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil(5);
    EXPECT_EQ(reported, (std::vector<int> { 2, 2 }));
    EXPECT_EQ(pages.selected, 2);
}

TEST(InspectorPages, NoTitlesLeaveAnEmptyStripThatKeepsItsSelection)
{
    Pages pages;
    pages.setSize(100, 20);
    pages.configure(titles(3), "p", 0);
    pages.buttons[1]->triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil(5);
    pages.configure({}, "p", 0);
    EXPECT_TRUE(pages.buttons.empty());
    EXPECT_EQ(pages.getNumChildComponents(), 0);
    // An empty list is the exception to the reset: selected stays 1 although no button has that
    // index, so check buttons before using it as one.
    EXPECT_EQ(pages.selected, 1);
    // Laying out zero buttons must work too, with no page count to divide by.
    pages.resized();
}
