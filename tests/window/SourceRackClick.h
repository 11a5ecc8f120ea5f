// Clicks a button of a source rack cell on the CHARACTER page ("design",
// "partials", ...) after the cell has taken its pending update.
#pragma once

#include "tests/ui/editor/EditorTestKit.h"

#include <gtest/gtest.h>

namespace tembra::test::window
{
template <typename Rack>
void clickSourceRackButton(Rack& rack, int oscillator, const char* button)
{
    auto* cell = rack.rackCell(oscillator);
    ASSERT_NE(cell, nullptr);
    cell->handleUpdateNowIfNeeded();
    auto* b = dynamic_cast<juce::Button*>(editor::findById(*cell, juce::String("tone.sourceDetails.") + button));
    ASSERT_NE(b, nullptr) << button;
    ASSERT_TRUE(b->isEnabled()) << button;
    b->triggerClick();
}
} // namespace tembra::test::window
