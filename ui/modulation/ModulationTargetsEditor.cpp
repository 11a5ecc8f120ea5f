// The editor's modulation targets: the fixed targets registered at set-up,
// targets found for controls that follow their parameter, placement and
// visibility of the overlays, and the range display pass over them.
#include "ui/PluginEditor.h"

#include "engine/modulation/ModDestination.h"
#include "plugin/processor/PluginProcessor.h"
#include "ui/fx/FxPageShell.h"
#include "ui/fx/FxSlotTypeEditor.h"
#include "ui/modulation/ModulationRangeDisplay.h"
#include "ui/modulation/ModulationRouteEncoding.h"

namespace
{
// Depth-first search that appends to `sliders`. Visibility is not tested, so controls on hidden
// pages are found too, and `root` itself is not added. The pointers are not owned and should be
// used before the component tree changes.
void collectSliders(juce::Component& root, juce::Array<juce::Slider*>& sliders)
{
    for (auto* child : root.getChildren())
    {
        if (auto* slider = dynamic_cast<juce::Slider*>(child))
            sliders.add(slider); // a slider's own children are not searched
        else
            collectSliders(*child, sliders);
    }
}

juce::String fxName(int code)
{
    return tembra::fxModDestinationName(static_cast<tembra::FxModDestination>(code));
}
} // namespace

// Gives null when the control has no parent, so callers that go on to tag the overlay test the
// result.
Tembra3ModulationTargetOverlay* Tembra3AudioProcessorEditor::registerModulationTarget(juce::Slider& control, int destination,
                                                                                      const juce::String& caption,
                                                                                      int fxDestination)
{
    return modulationTargets->registerTarget(control, destination, caption, fxDestination);
}

// Registers the fixed targets in a set order, then opens the registry to scans and does the first
// scan and range pass. The source getter must be assigned before the first registration, because
// registerTarget passes the callbacks on at that moment.
void Tembra3AudioProcessorEditor::setupModulationInteraction()
{
    setupQuickModAssignment();
    auto& registry = *modulationTargets;
    registry.callbacks.sourceGetter = [this] { return selectedQuickModSource(); };
    auto& pages = tabPageControls;
    // Shorthand for synth destinations; the FX code is 0, which means the overlay has no FX
    // target.
    auto add = [this](juce::Slider& control, int destination, const juce::String& caption) {
        return registerModulationTarget(control, destination, caption, 0);
    };
    auto synthKnob = [&pages](int i) -> juce::Slider& { return pages.synth.knobs[static_cast<size_t>(i)].knob; };

    // SYNTH page: oscillator A / B dials, then the shared controls. The unison
    // voice count changes the stack itself and takes no route.
    const char* const oscCaptions[] = { "WT", "PAN", "PITCH", "LEVEL" };
    // Rows are oscillators A and B, and columns follow oscCaptions. With o = 1 and k = 2, knob 14
    // gets destination 6 and the caption "OSC B PITCH". The destinations must match the oscillator
    // tables that parameterModulationTarget uses.
    const int oscKnobs[2][4] = { { 0, 7, 8, 10 }, { 11, 13, 14, 16 } };
    const int oscTargets[2][4] = { { 1, 7, 5, 9 }, { 2, 8, 6, 10 } };
    for (int o = 0; o < 2; ++o)
        for (int k = 0; k < 4; ++k)
            add(synthKnob(oscKnobs[o][k]), oscTargets[o][k], juce::String("OSC ") + (o == 0 ? "A " : "B ") + oscCaptions[k]);
    // The scan for additional targets skips sliders carrying this property, so the knob gets no
    // overlay there even if its parameter has a destination.
    synthKnob(4).getProperties().set("tembraNoModulationTarget", true);
    synthKnob(4).setTooltip("Shared unison voice count. This changes the oscillator stack and is set directly; use "
                            "DETUNE or STEREO for continuous modulation.");
    const struct
    {
        int knob, destination;
        const char* caption;
    } synthShared[] = { { 17, 34, "SUB LEVEL" },     { 18, 35, "NOISE LEVEL" },        { 19, 3, "FILTER 1 CUTOFF" },
                        { 20, 4, "FILTER 1 RES" },   { 21, 38, "FILTER 1 DRIVE" },     { 22, 40, "FILTER 1 KEY TRACK" },
                        { 34, 39, "FILTER 1 MIX" },  { 5, 48, "SHARED DETUNE" },       { 6, 49, "SHARED STEREO" } };
    // Knob is the index on the SYNTH page and destination is the number exactTargets holds for the
    // same control, such as 3 for the first filter's cutoff.
    for (const auto& row : synthShared)
        add(synthKnob(row.knob), row.destination, row.caption);

    // MODULATION page LFO 1 to 4: rate, phase, amount.
    for (int n = 1; n <= 4; ++n)
    {
        // LFOs are numbered from 1 in captions and destinations but stored from 0. LFO 3 gets 63
        // for rate, 83 for phase and 87 for amount, the results parameterModulationTarget gives
        // for the same controls.
        auto& lfo = pages.modulation.lfos[static_cast<size_t>(n - 1)];
        const juce::String name = "LFO " + juce::String(n);
        add(lfo.knobs[0].knob, 60 + n, name + " RATE");
        add(lfo.knobs[1].knob, 80 + n, name + " PHASE");
        add(lfo.knobs[2].knob, 84 + n, name + " AMOUNT");
    }

    // Envelope amounts (the SYNTH page's follows the envelope it edits), then
    // the stage times, stage by stage.
    const int e = juce::jlimit(0, 3, pages.synth.envelopeIndex);
    // With the third envelope selected, e is 2 and the destination is 91, the same as "ENV 3
    // AMOUNT" on the MODULATION page (88 + 3). Two overlays for one destination are expected, as
    // each belongs to a different slider.
    add(pages.synth.baseLevel.knob, 89 + e, "ENV Amount");
    for (int n = 1; n <= 4; ++n)
        add(pages.modulation.envelopes[static_cast<size_t>(n - 1)].knobs[9].knob, 88 + n,
            "ENV " + juce::String(n) + " AMOUNT");
    const char* const stages[] = { "ATTACK", "DECAY", "RELEASE" };
    const int synthStageKnobs[] = { 23, 24, 26 }, modStageKnobs[] = { 1, 3, 5 };
    for (int st = 0; st < 3; ++st)
    {
        // Three numbers per envelope, in stage order: e = 1 and st = 2 give 65 + 3 + 2 = 70, "ENV
        // 2 RELEASE". The MODULATION page knob for that stage gets 70 as well.
        add(synthKnob(synthStageKnobs[st]), 65 + 3 * e + st, "ENV " + juce::String(e + 1) + " " + stages[st]);
        for (int n = 1; n <= 4; ++n)
            add(pages.modulation.envelopes[static_cast<size_t>(n - 1)].knobs[static_cast<size_t>(modStageKnobs[st])].knob,
                65 + 3 * (n - 1) + st, "ENV " + juce::String(n) + " " + stages[st]);
    }

    // ROUTING page.
    auto routingKnob = [&pages](int i) -> juce::Slider& { return pages.routing.knobs[static_cast<size_t>(i)].knob; };
    const struct
    {
        int knob, destination;
        const char* caption;
    } routing[] = { { 0, 11, "FILTER 2 CUTOFF" },  { 1, 12, "FILTER 2 RES" },   { 2, 41, "FILTER 2 DRIVE" },
                    { 3, 43, "FILTER 2 KEY TRACK" }, { 13, 42, "FILTER 2 MIX" }, { 14, 44, "FILTER BALANCE" },
                    { 15, 45, "FILTER STEREO SPREAD" } },
      routingMore[] = { { 16, 46, "FILTER 1 CUTOFF SPREAD" }, { 17, 47, "FILTER 2 CUTOFF SPREAD" }, { 4, 13, "FM / PM" },
                        { 5, 14, "RING MOD" }, { 6, 27, "VECTOR X" }, { 7, 28, "VECTOR Y" }, { 8, 29, "VECTOR MORPH" } };
    for (const auto& row : routing)
        add(routingKnob(row.knob), row.destination, row.caption);
    for (const int k : { 14, 15 })
    {
        // Makes modulationControlIsAvailable accept these two knobs even while they are disabled.
        routingKnob(k).getProperties().set("allowInactiveModTarget", true);
        routingKnob(k).setTooltip("Routing-dependent control: modulation may be assigned in any routing. Its audible "
                                  "effect follows the selected parallel / split filter path.");
    }
    // The captions for destinations 27 to 29 are only starting values;
    // updateModulationTargetVisibility replaces them with names that follow the scene mode.
    for (const auto& row : routingMore)
        add(routingKnob(row.knob), row.destination, row.caption);

    // CHARACTER page.
    const char* const characterCaptions[] = { "FILTER 1 VOWEL MORPH", "FILTER 1 FORMANT SHIFT", "FILTER 2 VOWEL MORPH",
                                              "FILTER 2 FORMANT SHIFT", "OSC A WARP", "OSC B WARP", "OSC C WARP",
                                              "OSC D WARP", "UNISON CURVE", "RANDOM DETUNE", "RANDOM PAN" };
    // Runs parallel to characterCaptions and to the page's knob order, so an entry has to be added
    // or moved in all three together.
    const int characterTargets[] = { 77, 78, 79, 80, 15, 16, 25, 26, 50, 51, 52 };
    for (size_t k = 0; k < std::size(characterTargets); ++k)
        add(pages.character.knobs[k].knob, characterTargets[k], characterCaptions[k]);

    // FX page: each slot row's input, output and mix, then the type editor's
    // sixteen bank dials (the type editor retargets them as it rebinds).
    for (int i = 0; i < tembra::ui::pages::FxPage::slotCount; ++i)
    {
        // Three codes per slot: slot 0 starts at 1 and slot 7 at 22, then slot 8 jumps to 121. The
        // codes between, 25 to 120, belong to the bank dials of the first eight slots.
        const int b = i < 8 ? 3 * i + 1 : 3 * i + 97;
        for (int c = 0; c < 3; ++c)
            registerModulationTarget(pages.fx.slotKnobs[static_cast<size_t>(i)][static_cast<size_t>(c)].knob, 0,
                                     fxName(b + c), b + c);
    }
    const int slot = pages.fx.selectedSlot;
    std::vector<Tembra3ModulationTargetOverlay*> bank;
    for (int j = 0; j < 16; ++j)
    {
        // All sixteen dials get an overlay, even where the code is 0, as for dials 4 to 15 of a
        // four-dial type. They are then ready to be retargeted, and an overlay with no destination
        // stays hidden until that happens.
        const int x = tembra::ui::bankDialFxDestination(slot, processor.getFxSlotType(slot), j);
        if (auto* overlay = registerModulationTarget(pages.fx.knobs[static_cast<size_t>(j)].knob, 0, fxName(x), x))
        {
            // The dial's index, read back by updateModulationTargetVisibility to decide whether
            // the selected effect type uses this dial.
            overlay->getProperties().set("bankControl", j);
            bank.push_back(overlay);
        }
    }
    // Only plain pointers are handed over; the registry keeps ownership of the overlays.
    if (fxShell != nullptr)
        fxShell->getTypeEditor().adoptDialOverlays(std::move(bank));

    // Must be set before the scan below, which returns at once while the registry is not ready.
    registry.ready = true;
    // Stamping the time and tab here keeps the sync inside refreshModulationTargetRanges from
    // repeating the scan that is about to run.
    registry.lastScanMs = clock();
    registry.lastScanTab = pageTabs.getCurrentTabIndex();
    registerAdditionalModulationTargets();
    refreshModulationTargetRanges();
}

// Adds an overlay to each slider whose parameter has a destination and that has none yet. It can
// be called repeatedly: sliders already covered are skipped, so the hand-registered targets keep
// their captions and numbers.
void Tembra3AudioProcessorEditor::registerAdditionalModulationTargets()
{
    auto& registry = *modulationTargets;
    if (!registry.ready)
        return;
    juce::Array<juce::Slider*> sliders;
    collectSliders(*this, sliders);
    for (auto* slider : sliders)
    {
        const int d = tembra::ui::parameterModulationTarget(tembra::ui::modulationSliderParameterId(*slider));
        if (d == 0 || registry.covers(*slider) || slider->getProperties().contains("tembraNoModulationTarget"))
            continue;
        slider->getProperties().set("modulationFollowsParameter", true);
        // The property on the overlay is what lets syncHomeGeneratorModulationTargets retarget it
        // when the slider is bound to another parameter.
        if (auto* overlay = registerModulationTarget(*slider, d, tembra::modDestinationDescriptor(static_cast<tembra::ModDestination>(d)).name, 0))
            overlay->getProperties().set("additionalParameterTarget", true);
    }
}

// Brings the list into line with the current controls: drops overlays of deleted sliders, looks
// for new ones when due, then updates destinations that follow a parameter. The other passes call
// it first, so they work on a current list.
void Tembra3AudioProcessorEditor::syncHomeGeneratorModulationTargets()
{
    auto& registry = *modulationTargets;
    registry.removeDeadTargets();
    const double now = clock();
    const int tab = pageTabs.getCurrentTabIndex();
    // Walking the whole component tree is limited to a tab change or more than 1000 ms since the
    // last scan: after a scan at 5000, a call at 5900 on the same tab skips it and one at 6001
    // does not.
    if (now - registry.lastScanMs > 1000.0 || tab != registry.lastScanTab)
    {
        registry.lastScanMs = now;
        registry.lastScanTab = tab;
        registerAdditionalModulationTargets();
    }
    // The loop comes after the scan because registration appends to this same list, which would
    // invalidate the iteration.
    for (const auto& overlay : registry.targets())
    {
        auto* control = overlay->getTargetControl();
        const auto& overlayProperties = overlay->getProperties();
        // Retargeting needs a mark on the overlay or the tembraLfoRateEditor property on the
        // slider. Other overlays keep the destination they were registered with.
        if (control == nullptr
            || !(static_cast<bool>(overlayProperties.getWithDefault("additionalParameterTarget", false))
                 || overlayProperties.contains("homeGeneratorTarget") || control->getProperties().contains("tembraLfoRateEditor")))
            continue;
        const int d = tembra::ui::parameterModulationTarget(tembra::ui::modulationSliderParameterId(*control));
        // When the new parameter has no destination, the overlay keeps its old one. An unchanged
        // destination is skipped, which also leaves its caption alone.
        if (d != 0 && d != overlay->getTarget())
            overlay->setTarget(d, tembra::modDestinationDescriptor(static_cast<tembra::ModDestination>(d)).name);
    }
}

void Tembra3AudioProcessorEditor::syncModulationTargetOverlays()
{
    syncHomeGeneratorModulationTargets();
    for (const auto& overlay : modulationTargets->targets())
        if (auto* control = overlay->getTargetControl())
        {
            // Overlays are siblings of their controls and do not move with them, so the bounds are
            // copied again after a layout.
            overlay->setBounds(control->getBounds());
            // Raises the overlay above its siblings so it can receive the mouse; false leaves
            // keyboard focus where it is.
            if (overlay->isVisible())
                overlay->toFront(false);
        }
}

// Recomputes everything an overlay shows during assignment: name, link to the selected source,
// compatibility, mouse handling and visibility. It depends on the assign mode, the selected source
// and effect slot, and the current routes, so it has to run again when one of these changes.
void Tembra3AudioProcessorEditor::updateModulationTargetVisibility()
{
    syncHomeGeneratorModulationTargets();
    auto& registry = *modulationTargets;
    const bool active = registry.mode.armed || registry.mode.dragging;
    // Combo box item IDs start at 1, since JUCE keeps 0 for no selection, so source n is item n +
    // 1.
    const int source = quickModSource.getSelectedId() - 1;
    const auto& state = processor.getParameterState();

    struct RouteCodes
    {
        int source, synth, fx;
    };
    // The routes are read once up front, so the loop over overlays compares plain numbers instead
    // of reading parameters again for each one.
    std::array<RouteCodes, tembra::ui::modulationRouteCount> routes {};
    bool sourceLinked = false;
    for (int r = 0; r < tembra::ui::modulationRouteCount; ++r)
    {
        const auto prefix = tembra::ui::modulationRoutePrefix(r);
        auto& route = routes[static_cast<size_t>(r)];
        route = { tembra::ui::readRouteSource(state, prefix, false), tembra::ui::readSynthTarget(state, prefix),
                  tembra::ui::readFxTarget(state, prefix) };
        // A route that names the source but has neither a synth nor an FX target does not count as
        // a link.
        sourceLinked = sourceLinked || (route.source == source && (route.synth != 0 || route.fx != 0));
    }
    // In remove mode the button stays enabled even after the source's last link is gone.
    quickModUnassign.setEnabled(sourceLinked || registry.mode.removeMode);

    const int selectedSlot = tabPageControls.fx.selectedSlot;
    const int selectedType = processor.getFxSlotType(selectedSlot);
    const auto sourceText = quickModSource.getText();
    using Scope = tembra::ModulationScope;
    for (const auto& overlay : registry.targets())
    {
        const int d = overlay->getTarget(), f = overlay->getFxTarget();
        if (d >= 27 && d <= 29)
            overlay->setTarget(d, modulationTargetName(d));
        overlay->setClickArmed(registry.mode.armed);

        bool assigned = false;
        // An FX overlay compares FX codes only. For a synth overlay, d must not be 0, otherwise an
        // overlay without a destination would match every route of this source that has no synth
        // target.
        for (const auto& route : routes)
            assigned = assigned || (route.source == source && (f != 0 ? route.fx == f : (d != 0 && route.synth == d)));
        overlay->setAssignmentState(assigned, registry.mode.removeMode);

        const auto s = static_cast<tembra::ModSource>(source), none = static_cast<tembra::ModSource>(0);
        // The scope a new route without a via would have, chosen as in modulationRouteScope: the
        // source's own scope counts only if the synth destination takes per-voice routes now, and
        // FX targets use global.
        const auto scope = f == 0 && modulationTargetAcceptsScope(d, Scope::perVoice)
                               ? tembra::combinedModRouteScope(s, currentModSourceScope(source), none, Scope::global)
                               : tembra::combinedModRouteScope(s, Scope::global, none, Scope::global);
        const bool compatible = f != 0 ? tembra::fxModDestinationAcceptsScope(static_cast<tembra::FxModDestination>(f), scope)
                                       : modulationTargetAcceptsScope(d, scope);
        overlay->setAssignmentSource(sourceText, compatible);
        // Outside assignment, clicks pass through the overlay to the slider beneath it.
        overlay->setInterceptsMouseClicks(active, active);

        auto* control = overlay->getTargetControl();
        bool visible = active && control != nullptr && control->isVisible() && (d != 0 || f != 0);
        if (visible && overlay->getProperties().contains("bankControl"))
        {
            const int dial = overlay->getProperties()["bankControl"];
            // Types from 14 show all sixteen dials, 11 to 13 the first four, and lower types none.
            // The check for a destination is not enough here, because bankDialFxDestination also
            // returns codes for types below 11: slot 0, type 5, dial 2 gives 27.
            visible = selectedType >= 14 || (selectedType >= 11 && dial <= 3);
        }
        overlay->setVisible(visible);
        if (active && visible)
            overlay->toFront(false);
    }
}

// Does nothing while the editor is not showing. That early check is also what allows the pass to
// use controlVisibleUnder, which expects its root to be on screen already.
void Tembra3AudioProcessorEditor::refreshModulationTargetRanges()
{
    if (!editorShowing()) // the one question to the window system in this pass
        return;
    syncHomeGeneratorModulationTargets();
    tembra::ui::ModulationRangeDisplay::Pass pass { processor, *modulationTargets, quickModSource.getSelectedId() - 1,
                                                    tabPageControls.fx.selectedSlot,
                                                    [this](const juce::Component& control) {
                                                        return tembra::ui::controlVisibleUnder(control, *this);
                                                    } };
    // The result plays the part sourceLinked has in updateModulationTargetVisibility, so both
    // passes set the button by the same rule.
    const bool linked = modulationRanges->refresh(pass);
    quickModUnassign.setEnabled(linked || modulationTargets->mode.removeMode);
}

// Supplies the processor's live parameter state to the free function of the same name, as the
// members below do, so the answer can change whenever a scope or scene parameter does.
bool Tembra3AudioProcessorEditor::modulationTargetAcceptsScope(int destination, tembra::ModulationScope scope) const
{
    return tembra::ui::modulationTargetAcceptsScope(processor.getParameterState(), destination, scope);
}

tembra::ModulationScope Tembra3AudioProcessorEditor::currentModSourceScope(int source) const
{
    return tembra::ui::currentModSourceScope(processor.getParameterState(), source);
}

tembra::ModulationScope Tembra3AudioProcessorEditor::modulationRouteScope(int source, int via, int destination,
                                                                          int fxDestination) const
{
    return tembra::ui::modulationRouteScope(processor.getParameterState(), source, via, destination, fxDestination);
}

juce::String Tembra3AudioProcessorEditor::modulationTargetName(int destination) const
{
    return tembra::ui::modulationTargetName(processor.getParameterState(), destination);
}
