/*
 * Passes attach and layout on to the seven tab pages, matching array slots to pages by position.
 * Slot 0 is synth and slot 6 is arpSeq in both arrays, so their order must agree. Each pointer is
 * dereferenced without a test, so none may be null.
 */
#include "ui/pages/TabPages.h"

namespace tembra::ui::pages
{
void TabPages::attach(Tembra3AudioProcessorEditor& editor, const std::array<juce::Component*, 7>& pages,
                      juce::MidiKeyboardState& keyboardState)
{
    synth.attach(editor, *pages[0], keyboardState);
    modulation.attach(editor, *pages[1]);
    routing.attach(editor, *pages[2]);
    character.attach(editor, *pages[3]);
    fx.attach(editor, *pages[4]);
    performance.attach(editor, *pages[5]);
    arpSeq.attach(editor, *pages[6]);
}

void TabPages::layout(const std::array<Tembra3PageBackground*, 7>& backgrounds, const FxLayoutFacts& fxFacts,
                      juce::Colour primaryText)
{
    synth.layout(*backgrounds[0]);
    modulation.layout(*backgrounds[1]);
    routing.layout(*backgrounds[2]);
    character.layout(*backgrounds[3]);
    fx.layout(*backgrounds[4], fxFacts);
    performance.layout(*backgrounds[5]);
    arpSeq.layout(*backgrounds[6], primaryText);
    layoutModuleTiles(moduleTiles);
}
} // namespace tembra::ui::pages
