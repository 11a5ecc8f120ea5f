// The controls of the seven tab pages (SYNTH, MODULATION, ROUTING, CHARACTER,
// FX, PERFORMANCE, ARP / SEQ) and the module tile slots, held by the editor.
// The shell adds them to their pages once and runs every page layout on each
// layout pass, in page order, then places the tiles.
#pragma once

#include "ui/pages/FxPage.h"
#include "ui/pages/ModulationPage.h"
#include "ui/pages/PerformanceArpPages.h"
#include "ui/pages/RoutingCharacterPages.h"
#include "ui/pages/SynthPage.h"

namespace tembra::ui::pages
{
struct TabPages
{
    SynthPage synth;
    ModulationPage modulation;
    RoutingPage routing;
    CharacterPage character;
    FxPage fx;
    PerformancePage performance;
    ArpSeqPage arpSeq;
    // Module visual tiles by slot; empty until the tiles are created.
    std::array<juce::Component*, 24> moduleTiles {};

    // pages: SYNTH, MODULATION, ROUTING, CHARACTER, FX, PERFORMANCE, ARP / SEQ.
    void attach(Tembra3AudioProcessorEditor& editor, const std::array<juce::Component*, 7>& pages,
                juce::MidiKeyboardState& keyboardState);
    void layout(const std::array<Tembra3PageBackground*, 7>& backgrounds, const FxLayoutFacts& fxFacts,
                juce::Colour primaryText);
};
} // namespace tembra::ui::pages
