// The editor's one timer. Every tick runs one visual pass (meters, latch,
// status line, telemetry, accent animation); page work that may take longer
// runs in a slow pass at most every 125 ms. Pages that are not built yet join
// these passes as they land.
#include "ui/PluginEditor.h"

#include "ui/home/Tembra3Dashboard.h"

#include "plugin/processor/PluginProcessor.h"
#include "engine/records/VisualTelemetry.h"
#include "ui/foundation/AccentStyles.h"
#include "ui/foundation/AccentUse.h"
#include "ui/foundation/HeadlessShowing.h"
#include "ui/foundation/I18n.h"
#include "ui/foundation/ParameterDisplayBindings.h"
#include "ui/foundation/Typography.h"
#include "ui/fx/FxPageShell.h"
#include "ui/modulation/ModulationTargetRegistry.h"
#include "ui/pages/Tembra3OutputFinishPanel.h"
#include "ui/presets/Tembra3PresetArtwork.h"
#include "ui/presets/Tembra3PresetGeneratorPanel.h"
#include "ui/routing/FilterRoutingDialog.h"
#include "ui/routing/Tembra3FilterRoutingPanel.h"
#include "ui/shell/ComponentSearch.h"
#include "ui/shell/EditorPassMemo.h"
#include "ui/sources/Tembra3WavetableBrowser.h"
#include "ui/vector/Tembra3VectorPad.h"
#include "ui/foundation/ShowingCheck.h"

#include <algorithm>
#include <cmath>
#include <vector>

using tembra::ui::findDescendant;
using tembra::ui::findInPages;

namespace
{
// Repaints the controls an accent publish changes (accentuse::accentedAreas).
// A few dozen rectangles cost less than the page behind their bounding box (OUTPUT, FX and SOURCES paint about a third less); past about
// a hundred, clipping every path the page fills against each rectangle costs
// more than filling the box once (HOME). Many controls in a few rows (the
// ARP/SEQ step grid) repaint one band a row instead of the box around all.
constexpr int maxSeparateAccentAreas = 100;
constexpr int maxAccentRows = 16;

void repaintAccentedControls(juce::Component& host, const tembra::ui::accentuse::Move& move)
{
    auto areas = tembra::ui::accentuse::movedAreas(host, move);
    if (areas.isEmpty())
        return;
    areas.consolidate();
    if (areas.getNumRectangles() <= maxSeparateAccentAreas)
    {
        for (const auto& area : areas)
            host.repaint(area);
        return;
    }
    std::vector<juce::Rectangle<int>> rows;
    for (const auto& area : areas)
    {
        auto row = std::find_if(rows.begin(), rows.end(), [&](const juce::Rectangle<int>& r) {
            return r.getY() == area.getY() && r.getBottom() == area.getBottom();
        });
        if (row != rows.end())
            *row = row->getUnion(area);
        else if (rows.size() < static_cast<std::size_t>(maxAccentRows))
            rows.push_back(area);
        else
        {
            host.repaint(areas.getBounds());
            return;
        }
    }
    for (const auto& row : rows)
        host.repaint(row);
}
} // namespace

void Tembra3AudioProcessorEditor::setClock(Clock newClock)
{
    clock = newClock ? std::move(newClock) : Clock([] { return juce::Time::getMillisecondCounterHiRes(); });
    // Times kept so far belong to the previous clock.
    tick = {};
    if (updateParts != nullptr)
        updateParts->restartQuietPeriod(clock());
    lastScreenFitCheckMs = 0.0;
    if (dashboard != nullptr)
        getDashboard().setClock(clock);
}

void Tembra3AudioProcessorEditor::setHeadlessShowing(bool showing)
{
    headlessShowing = showing;
    getDashboard().getViduduVozor().setHeadlessRoot(showing ? this : nullptr);
    getDashboard().setHeadlessRoot(showing ? this : nullptr);
    if (auto* browser = dynamic_cast<Tembra3WavetableBrowser*>(wavetableBrowser.get()))
        browser->setHeadlessRoot(showing ? this : nullptr);
    if (presetGenerator != nullptr)
        presetGenerator->setHeadlessRoot(showing ? this : nullptr);
}

bool Tembra3AudioProcessorEditor::editorShowing() const
{
    return headlessShowing || tembra::ui::showing(*this);
}

void Tembra3AudioProcessorEditor::timerCallback()
{
    const tembra::ui::ShowingPass pass; // the window is asked at most once a tick
    // Passes run by the tick skip work whose inputs have not changed.
    struct TickScope
    {
        explicit TickScope(tembra::ui::EditorPassMemo& m) : memo(m) { memo.inTimerTick = true; }
        ~TickScope() { memo.inTimerTick = false; }
        tembra::ui::EditorPassMemo& memo;
    } const tickScope(tembra::ui::EditorPassMemo::of(*this, processor));
    auto& passes = tickScope.memo;
    const double now = clock();
    updatePresetAuditions(now);
    if (processor.getProjectOptions().getUiTooltipsEnabled() != tooltipsApplied)
        applyTooltipPreference();
    checkQuickModMultiAssign(); // Ctrl let go, or the editor hidden, ends multi-assign
    // A "not minimised" answer is believed for a few ticks (a window-system
    // round trip each tick was 2-8 % of the thread at rest); the rest of the
    // tick takes the same answer.
    if (!headlessShowing && !tembra::ui::showingRecently(*this))
    {
        outputPanel->setHeadlessRoot(nullptr); // a hidden editor stops the output monitor
        outputPanel->refresh({}, now * 0.001);
        return;
    }

    // What shows, walked once after the component tree changed: passes whose
    // inputs are the state and the view skip their walks over controls while
    // neither moves.
    passes.view = passes.visibleTree(*this);

    if (rememberedTitleBarHeight == 0)
        applyStandaloneTitleBar();

    if (processor.getProjectOptions().getUiVisualQuality() != visualQuality)
        applyVisualQuality(); // restarts the timer and runs one pass at once

    int hz = tembra::ui::visualRefreshHz(*this, uiState(), visualQuality);
    if (tickHooks.gameRunning && tickHooks.gameRunning())
        hz = std::min(hz, tembra::ui::gameRefreshCapHz);
    if (getTimerInterval() != tembra::ui::timerIntervalForHz(hz))
        startTimerHz(hz);

    updateVisualFeedback();
    syncEnvelopeUi();
    syncRoutingVectorUi();

    if (now - tick.lastSlowPassMs < tembra::ui::slowPassIntervalMs)
        return;
    tick.lastSlowPassMs = now;
    runSlowPass(now);
}

void Tembra3AudioProcessorEditor::runSlowPass(double now)
{
    ++tick.slowPasses;
    if (now - lastScreenFitCheckMs >= tembra::ui::fitCheckIntervalMs)
    {
        lastScreenFitCheckMs = now;
        refreshUiFitToScreen();
    }

    if (const int revision = tembra::ui::typography::state().revision; revision != seenTextSizeRevision)
    {
        seenTextSizeRevision = revision;
        tembra::ui::typography::refreshTextEditors(*this);
        repaint();
        inspectorHost.repaint();
    }
    if (const int revision = tembra::ui::i18n::revision(); revision != seenLanguageRevision)
    {
        seenLanguageRevision = revision;
        tembra::ui::i18n::refreshAccessibility(*this);
        inspectorHost.repaint();
    }

    // The page refreshes below read the state, the view and these choices
    // of the editor; a mouse press may have changed a choice they read.
    auto& passes = tembra::ui::EditorPassMemo::of(*this, processor);
    const bool pagesMoved = passes.pages.note(
        { static_cast<std::int64_t>(passes.stateChanges()),
          static_cast<std::int64_t>(passes.view),
          pageTabs.getCurrentTabIndex(),
          currentSkinIndex,
          seenLanguageRevision,
          seenTextSizeRevision,
          visualQuality,
          quickModSource.getSelectedId(),
          tabPageControls.fx.selectedSlot,
          tabPageControls.synth.filterShown,
          modulationTargets->mode.armed ? 1 : 0,
          modulationTargets->mode.dragging ? 1 : 0,
          modulationTargets->mode.removeMode ? 1 : 0,
          juce::Desktop::getInstance().getMainMouseSource().getLastMouseDownTime().toMilliseconds() })
        || !passes.inTimerTick;
    if (pagesMoved)
        ++passes.counts.pagePasses;

    updatePerformanceUi();
    runPerformancePagesSlowPass();
    rebindSynthControlsIfArchitectureChanged();
    if (pagesMoved)
    {
        refreshSynthFilterSummary();
        refreshFilterSplitControls();
    }
    if (pageTabs.getCurrentTabIndex() == static_cast<int>(Tab::filters))
        refreshOscillatorFilterRoutes(); // automation, undo or a preset may have moved a route
    if (auto* filterRouting = tembra::ui::routing::findFilterRoutingDialog(*this);
        filterRouting != nullptr && tembra::ui::isShowingOrUnderHeadlessRoot(*filterRouting, headlessShowing ? this : nullptr))
        filterRouting->refreshInputs();
    if (pagesMoved)
        syncLfo20Ui();
    if (matrixViewState != nullptr)
    {
        // The matrix rows show the state, the route filters, the skin and,
        // while their page is open, the effective frame (a full feedback pass
        // may have moved it; with sound playing it moves every tick).
        const auto& mod = tabPageControls.modulation;
        const auto& status = matrixViewState->status;
        const int tab = pageTabs.getCurrentTabIndex();
        std::vector<std::int64_t> key { static_cast<std::int64_t>(passes.stateChanges()),
                                        tab == static_cast<int>(Tab::modulation) ? passes.counts.feedbackPasses : -1,
                                        tab,
                                        mod.matrixViewChoice.getSelectedId(),
                                        mod.sourceFilter.getSelectedId(),
                                        mod.matrixBank,
                                        matrixInteractionInProgress() ? 1 : 0,
                                        currentSkinIndex,
                                        seenLanguageRevision,
                                        static_cast<std::int64_t>(std::llround(status.untilMs)),
                                        clock() < status.untilMs ? 1 : 0 };
        key.insert(key.end(), mod.routeList.begin(), mod.routeList.end());
        if (passes.matrix.note(key))
        {
            ++passes.counts.matrixPasses;
            refreshMatrixPeriodically();
        }
    }
    if (pagesMoved)
        refreshModulationTargetRanges();
    if (modulationTargets->mode.armed || modulationTargets->mode.dragging)
        updateModulationTargetVisibility();
    if (knobMidiLearnMode)
        refreshMidiLearnOverlays(); // a CC the audio thread learned turns its overlay green
    if (fxShell != nullptr)
        fxShell->updateFxRackUi();
    updatePresetStatus(true);
    if (updateParts != nullptr)
        refreshUpdateParts(now);
    syncSkinFromProcessor();
}

void Tembra3AudioProcessorEditor::updateVisualFeedback()
{
    if (!editorShowing())
        return;
    const double now = clock();
    tick.lastIntervalSeconds = tembra::ui::visualTickSeconds(now, tick.lastVisualTickMs);
    tick.lastVisualTickMs = now;

    // Accent animation: the phase runs with the ticks (held while the game
    // runs) and is published at most every 50 ms.
    if (visualQuality > 0)
    {
        if (!(tickHooks.gameRunning && tickHooks.gameRunning()))
            tick.accentPhase += tick.lastIntervalSeconds;
        if (now - tick.lastAccentPublishMs >= 50.0)
        {
            tick.lastAccentPublishMs = now;
            // The accent breathes slowly: most publishes draw the same 8-bit
            // colours, and then nothing is repainted.
            const auto gradient = tembra::ui::accentGradient({ 0.0f, 0.0f, 1.0f, 1.0f }, tick.accentPhase, false, false, 1.0f);
            const auto logo = tembra::ui::logoAccent(tick.accentPhase);
            const auto move = tembra::ui::accentuse::Move::between(
                lookAndFeel.animatedAccent, gradient,
                tembra::ui::breathingAccent(tick.accentPhase) != tembra::ui::breathingAccent(lookAndFeel.animationTime));
            const bool logoMoved = logo != lookAndFeel.logoAccentColour;
            lookAndFeel.animationTime = tick.accentPhase;
            lookAndFeel.animatedAccent = gradient;
            lookAndFeel.logoAccentColour = logo;
            // Only the spectral skin draws the logo's "3" in the moving colour.
            if (logoMoved && lookAndFeel.getSkin() == Tembra3SkinId::spectral)
                logoButton.repaint(logoButton.accentGlyphArea());
            if (move.any() && currentSkinIndex == 0)
                repaintAccentedControls(inspectorHost, move);
        }
    }

    refreshLatchAndStatus();

    // The browser's preset artwork animates while the browser shows.
    if (auto* artwork = dynamic_cast<Tembra3PresetArtwork*>(findDescendant(presetBrowserDrawer, "preset.artwork")))
    {
        artwork->active = visualQuality > 0 && tembra::ui::showing(presetBrowserDrawer);
        artwork->applyAnimationRule();
    }

    const double seconds = now * 0.001;
    const std::array<float, 2> peaks { processor.takeLeftPeak(), processor.takeRightPeak() };
    outputMeter.refresh(peaks, seconds);
    outputPanel->setHeadlessRoot(headlessShowing ? this : nullptr);
    {
        // Its signal-flow picture draws the state; outside a tick it is always refreshed.
        auto& passes = tembra::ui::EditorPassMemo::of(*this, processor);
        std::uint64_t flowInputs = 0;
        if (passes.inTimerTick)
            flowInputs = std::max<std::uint64_t>(
                1, (passes.stateChanges() * std::uint64_t { 0x100000001b3 }) ^ passes.view ^ static_cast<std::uint64_t>(visualQuality));
        outputPanel->refresh(peaks, seconds, flowInputs);
    }

    refreshEngineQualityControl();

    // Telemetry: live while its sequence keeps changing.
    const auto frame = visualQuality > 0 ? processor.getVisualTelemetry() : tembra::VisualTelemetry {};
    if (frame.sequence != tick.telemetrySequence)
    {
        tick.telemetrySequence = frame.sequence;
        tick.telemetrySequenceMs = now;
    }
    tick.telemetryLive = visualQuality > 0 && now - tick.telemetrySequenceMs < tembra::ui::telemetryLiveMs;
    tick.telemetryActive = tick.telemetryLive && frame.sequence != 0;

    // The model is rebuilt when anything it reads moved; else only the
    // controls' part runs (a control may have come into view).
    auto& passes = tembra::ui::EditorPassMemo::of(*this, processor);
    const bool modelMoved = passes.feedback.note(tembra::ui::FeedbackPassInputs::read(
        processor, passes.stateChanges(), frame, tick.telemetryActive));
    // Nothing to bring up to date while neither the state nor the view moved.
    const std::array<std::uint64_t, 2> controlsKey { passes.stateChanges(), passes.view };
    if (modelMoved || !passes.inTimerTick)
    {
        ++passes.counts.feedbackPasses;
        effectiveFeedback.refresh(*this, frame, tick.telemetryActive);
        if (passes.inTimerTick)
            passes.controls.note(controlsKey);
    }
    else if (passes.controls.note(controlsKey))
    {
        ++passes.counts.controlWalks;
        // Copied first, as the whole pass does.
        auto* state = &processor.getParameterState();
        const auto bindings = tembra::ui::parameterDisplayBindings();
        for (const auto& binding : bindings)
            if (binding.state == state)
                if (auto* control = binding.control.get())
                    effectiveFeedback.updateControl(*control);
    }
    refreshModuleVisuals(frame, tick.telemetryActive);
    if (fxShell != nullptr)
        fxShell->updateSignal(tick.telemetryActive, visualQuality, now);
    refreshCharacterVisuals(frame);
    if (auto* pad = getRoutingVectorPad(); pad != nullptr && pageTabs.getCurrentTabIndex() == static_cast<int>(Tab::routing))
        pad->refresh(frame, tick.telemetryActive);
    advancePresetGeneratorArtwork(now, frame);
    if (auto* browser = dynamic_cast<Tembra3WavetableBrowser*>(wavetableBrowser.get());
        browser != nullptr && browser->isVisible() && pageTabs.getCurrentTabIndex() == static_cast<int>(Tab::wavetable))
    {
        browser->refreshAuditionControls();
        browser->refreshInstrumentActivity(tick.telemetryActive ? &frame : nullptr, now, visualQuality);
    }
}

void Tembra3AudioProcessorEditor::refreshLatchAndStatus()
{
    auto& latch = processor.getKeyboardLatch();
    const bool latched = latch.isLatchOn();
    const int held = latch.heldCount();
    latchButton.setToggleState(latched, juce::dontSendNotification);
    latchButton.setButtonText(tembra::ui::latchButtonText(latched));
    // The SYNTH page's keyboard row, once it exists (looked up again when
    // the latch, the held keys or the page change).
    auto& passes = tembra::ui::EditorPassMemo::of(*this, processor);
    if (passes.keyboard.note({ latched ? 1 : 0, held, pageTabs.getCurrentTabIndex(), pageTabs.getNumTabs(),
                               static_cast<std::int64_t>(passes.stateChanges()), 0 })
        || !passes.inTimerTick)
    {
        ++passes.counts.keyboardPasses;
        if (auto* button = dynamic_cast<juce::Button*>(findInPages(inspectorHost, pageTabs, "synth.keyboard.latch")))
            button->setToggleState(latched, juce::dontSendNotification);
        if (auto* release = findInPages(inspectorHost, pageTabs, "synth.keyboard.release"))
            release->setEnabled(held > 0);
        if (auto* hint = dynamic_cast<juce::Label*>(findInPages(inspectorHost, pageTabs, "synth.keyboard.status")))
            hint->setText(tembra::ui::keyboardHintText(latched, held), juce::dontSendNotification);
    }

    const auto load = processor.getLoadStatistics();
    // The text rounds the load to tenths, ties to even as the formatting does.
    const float percent = load.smoothedLoadPercent;
    const StatusLineInputs status { std::nearbyint(static_cast<double>(percent) * 10.0), std::signbit(percent),
                                    load.activeVoices, processor.getProjectOptions().getEffectivePolyphony(),
                                    tembra::ui::i18n::revision(), load.overruns };
    if (status == statusLineShown)
        return;
    statusLineShown = status;
    performanceButton.setButtonText(tembra::ui::statusLineText(percent, status.voices, status.polyphony, status.late));
}

void Tembra3AudioProcessorEditor::refreshEngineQualityControl()
{
    const auto& options = processor.getProjectOptions();
    auto& quality = tabPageControls.routing.box(tembra::ui::pages::RoutingPage::quality);
    const bool overridden = options.getEngineQualityOverride() >= 0;
    tembra::ui::syncChoiceFromState(quality.combo, options.getEffectiveEngineQuality() + 1, {});
    // Made once: the tick hands the same texts over without building them.
    static const juce::String overrideTip { "Voice oversampling override for all presets in this instance. This selector changes "
                                            "that override. OPTIONS > Engine quality > Use preset quality restores preset "
                                            "ownership. Saved with the project. FX slot quality and visual quality are separate." },
        presetTip { "Voice oversampling saved in the current preset. OPTIONS > Engine quality can override "
                    "ECO, NORMAL or HIGH for this instance. FX slot quality and visual quality are "
                    "separate." },
        overrideCaption { "VOICE QUALITY / OVERRIDE" }, presetCaption { "VOICE QUALITY / PRESET" };
    quality.combo.setTooltip(overridden ? overrideTip : presetTip);
    quality.caption.setText(overridden ? overrideCaption : presetCaption, juce::dontSendNotification);
}
