// The HOME page's frame: pacing between the 20 Hz start-up timer and the
// v-blank, the telemetry copy and its liveness, the animation values, the
// change detection over every watched parameter and the repaint decision.
// [message]
#include "ui/home/Tembra3Dashboard.h"

#include "plugin/processor/PluginProcessor.h"
#include "engine/records/VisualTelemetry.h"
#include "ui/foundation/I18n.h"
#include "ui/foundation/ShowingCheck.h"
#include "ui/foundation/Typography.h"
#include "ui/home/vector/VectorDisplayPainter.h"
#include "ui/modulation/GeneratorLevelSummary.h"
#include "ui/modulation/Tembra3EnvelopeEditor.h"
#include "ui/shell/EditorPassMemo.h"
#include "ui/shell/VisualTick.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace
{
constexpr int viewKinds[] = { 0, 3, 1, 2, 4, 5 }; // SURFACE, ORBIT, WAVE, SHAPE, SCOPE, VIZER buttons
constexpr int surfaceKind = 0, orbitKind = 3, vizerKind = 5, terrainKind = 6;
constexpr int prismRainItem = 6, liveTerrainItem = 7;
constexpr int trailBit = 4, halosBit = 2;
// Half the side of a corner's halo square: the turning arcs around the marker
// (radius 18, or 22 over the Vuzov Ozoz; arcs at radius + 0.7, stroke 7),
// with a pixel for smoothing. The glow under them is still and stays in the
// cached picture.
constexpr float haloReach = 0.7f + 3.5f + 1.0f;
// A filter curve's widest glow stroke (15.5 px) reaches 7.75 px from a curve
// held 6 px inside its plot: its flat ends pass the plot's sides by 2 px.
constexpr int curveGlowOverhang = 2;
constexpr float markerRadius = 18.0f, dreamMarkerRadius = 22.0f;

bool trailView(int kind, int surfaceMode)
{
    return kind == orbitKind || (kind == surfaceKind && surfaceMode == 0);
}
// Names of the properties the page publishes each frame, pooled once.
const juce::Identifier displayFpsId { "displayFps" }, nativeVBlankClockId { "nativeVBlankClock" },
    atmosphereActiveId { "atmosphereActive" }, smokeEnergyId { "smokeEnergy" }, trailSamplesId { "smokeSamples" },
    smokeOldestXId { "smokeOldestX" }, smokeOldestYId { "smokeOldestY" }, smokeHeadXId { "smokeHeadX" },
    smokeHeadYId { "smokeHeadY" };
} // namespace

int Tembra3Dashboard::currentRate(int quality) const
{
    int rate = tembra::ui::visualRefreshHz(*this, stateTree(), quality);
    if (viduduVozorPanel.isVisible() && viduduVozorPanel.panelShowing() && !viduduVozorPanel.isPaused())
        rate = std::min(rate, tembra::ui::gameRefreshCapHz);
    return rate;
}

void Tembra3Dashboard::vblankTick(double displaySeconds)
{
    // A v-blank between frames returns on its time alone, at any rate.
    if (vblankDriven && pacer.surelyNotDue(displaySeconds, tembra::ui::lowestRefreshHz))
        return;
    const tembra::ui::ShowingPass pass; // the window is asked once, here and in the frame it starts
    if (!pageShowing(true))
        return;
    if (!vblankDriven)
    {
        vblankDriven = true;
        stopTimer();
        getProperties().set(nativeVBlankClockId, true);
    }
    const int rate = currentRate(processor.getProjectOptions().getUiVisualQuality());
    if (pacer.frameDue(displaySeconds, rate))
        runFrame(rate); // the frame runs now, on the same quality and state
}

// Children paint between paint() and here: the whole page's painting time.
void Tembra3Dashboard::paintOverChildren(juce::Graphics&)
{
    pacer.framePainted(paintStartMs / 1000.0, clock() / 1000.0);
}

void Tembra3Dashboard::timerCallback() { runFrame(0); }

void Tembra3Dashboard::runFrame(int pacedRate)
{
    const tembra::ui::ShowingPass pass;
    if (!pageShowing(true))
        return;
    ++refreshCounts.frames;

    auto& options = processor.getProjectOptions();
    const int quality = options.getUiVisualQuality();
    TickFacts facts;
    facts.quality = quality;
    facts.fullRepaint = quality != lastQuality;
    lastQuality = quality;

    const int rate = pacedRate > 0 ? pacedRate : currentRate(quality);
    getProperties().set(displayFpsId, rate);
    if (!vblankDriven)
        if (const int interval = tembra::ui::timerIntervalForHz(rate); interval != getTimerInterval())
            startTimer(interval);

    const double now = clock();
    if (telemetryLive)
    {
        facts.wasAudible = tembra::ui::home::telemetryAudible(telemetry);
        facts.wasSilent = tembra::ui::home::scopeSilent(telemetry);
    }
    const bool wasLive = telemetryLive;
    const bool wasVoiced = telemetryLive && telemetry.activeVoiceCount > 0;
    if (quality < 1)
        telemetryLive = false;
    else
    {
        const auto frame = processor.getVisualTelemetry();
        if (frame.sequence != 0)
        {
            if (frame.sequence != telemetry.sequence)
                telemetryChangedMs = now;
            telemetry = frame;
        }
        telemetryLive = telemetry.sequence != 0 && now - telemetryChangedMs < tembra::ui::home::telemetryLiveMs;
    }
    facts.liveChanged = wasLive != telemetryLive;

    updateLiveEnvelope();
    const auto dt = static_cast<float>(std::clamp((now - lastFrameMs) / 1000.0, 0.0, tembra::ui::maximumTickSeconds));
    lastFrameMs = now;

    const int atmosphere = options.getUiVectorAtmosphere();
    const bool dreamBefore = dreamWaveShown;
    dreamWaveShown = options.getUiVectorSurfaceStyle() == 1;
    dreamWaveButton.setToggleState(dreamWaveShown && trailView(vectorKind, surfaceMode), juce::dontSendNotification);
    facts.fullRepaint = facts.fullRepaint || atmosphere != lastAtmosphere || dreamWaveShown != dreamBefore;
    lastAtmosphere = atmosphere;
    vectorAtmosphere = atmosphere;
    dreamWaveStyle = dreamWaveShown;
    facts.halos = (atmosphere & halosBit) != 0;

    facts.trailPointsBefore = cursorTrail.size();
    if (const int bank = activeSceneBank(); vectorKind != trailKind || bank != trailBank)
    {
        cursorTrail.clear();
        trailKind = vectorKind;
        trailBank = bank;
    }
    const auto head = vectorCursorPosition();
    const bool trailActive = quality >= 1 && (atmosphere & trailBit) != 0 && trailView(vectorKind, surfaceMode);
    cursorTrail.advance(dt, head, trailActive);

    for (size_t bit = 0; bit < atmosphereButtons.size(); ++bit)
        atmosphereButtons[bit].setToggleState((atmosphere & (1 << bit)) != 0, juce::dontSendNotification);
    sculptAmountSlider.setEnabled(displayValue(TickValue::sculptMode) > 0.5f);

    auto& published = getProperties();
    const auto oldest = cursorTrail.oldest();
    published.set(atmosphereActiveId, quality >= 1 ? atmosphere : 0);
    published.set(smokeEnergyId, static_cast<double>(cursorTrail.getEnergy()));
    published.set(trailSamplesId, cursorTrail.size());
    published.set(smokeOldestXId, static_cast<double>(oldest.x));
    published.set(smokeOldestYId, static_cast<double>(oldest.y));
    published.set(smokeHeadXId, static_cast<double>(head.x));
    published.set(smokeHeadYId, static_cast<double>(head.y));

    const int vizerItem = vizerModeBox.getSelectedId();
    tembra::ui::home::AnimationInputs inputs;
    inputs.quality = quality;
    inputs.live = telemetryLive;
    inputs.telemetry = &telemetry;
    inputs.sampleRate = processor.getSampleRate();
    inputs.dt = dt;
    inputs.prismRain = vectorKind == vizerKind && vizerItem == prismRainItem;
    if (vectorKind == vizerKind && vizerItem == liveTerrainItem)
        updateTerrainOutput(dt);
    tembra::ui::home::advanceAnimation(animation, inputs);

    // Every parameter change passes the state's change counter: the values
    // are compared only after it moved (several thousand scattered reads).
    bool paramsChanged = false;
    if (const auto changes = stateChanges->count(); changes != watchedAtChange)
    {
        watchedAtChange = changes; // read first: a change during the walk is seen next frame
        for (size_t i = 0; i < watchedParameters.size(); ++i)
        {
            const float v = watchedParameters[i]->load(std::memory_order_relaxed);
            if (v != watchedValues[i])
            {
                watchedValues[i] = v;
                paramsChanged = true;
            }
        }
    }
    facts.fullRepaint = facts.fullRepaint || paramsChanged;
    for (int osc = 0; osc < 4; ++osc)
    {
        auto& cached = bankCache[static_cast<size_t>(osc)];
        auto bank = processor.getOscillatorWavetableBank(osc);
        auto id = processor.getOscillatorWavetableId(osc);
        if (bank == cached.first && id == cached.second)
            continue;
        cached = { std::move(bank), std::move(id) };
        facts.banksChanged = true;
        if (!paramsChanged)
            repaint(rect(oscillatorBoxes[static_cast<size_t>(osc)]));
    }

    if (cardInputsChanged(facts.banksChanged))
    {
        ++refreshCounts.cardPasses;
        refreshOscillatorWaveControls();
        refreshFilterControls();
        refreshModulationControls();
        refreshHomePerformance();
    }
    for (size_t i = 0; i < viewButtons.size(); ++i)
        viewButtons[i].setToggleState(vectorKind == viewKinds[i], juce::dontSendNotification);

    repaintAfterTick(facts);
    // The filter cards' captions under their response areas read "LIVE" while
    // voices sound: drawn again when that flips, not every frame.
    if (const bool voiced = telemetryLive && telemetry.activeVoiceCount > 0; voiced != wasVoiced && !facts.fullRepaint)
    {
        const tembra::ui::home::HomeLayerCache::MarksOnly overCards(*layerCache);
        for (size_t f = 0; f < 2; ++f)
            if (!filterPaused[f])
            {
                const auto& box = filterBoxes[f];
                repaint(box.x + 16, box.y + 72 + std::max(box.h - 168, 0) + 2, std::max((2 * box.w - 80) / 3, 0), 12);
            }
    }

    applyWorkspaceVisibility();
}

// The card refreshes read the sound (its state, the wavetable banks, the FX
// rack), the values the editor publishes (its effective and static frames,
// renewed by every feedback pass, live values among them), what is on screen
// (the editor's digest of visible components and their bounds) and the
// page's own view choices. With all of them unchanged they would set what is already set.
bool Tembra3Dashboard::cardInputsChanged(bool banksChanged)
{
    static const juce::Identifier effectiveFrameId { "tembraEffectiveFrame" }, staticFrameId { "tembraStaticFrame" };
    std::uint64_t view = 0;
    juce::var effective, fixed;
    if (const auto* editor = findParentComponentOfClass<juce::AudioProcessorEditor>())
    {
        if (const auto* memo = tembra::ui::EditorPassMemo::find(*editor))
            view = memo->view;
        effective = editor->getProperties()[effectiveFrameId];
        fixed = editor->getProperties()[staticFrameId];
    }
    // A frame by what it holds: while a sound plays the editor publishes a new
    // object every pass, mostly with the same values.
    const auto content = [](const juce::var& v) {
        std::uint64_t h = 1469598103934665603ull;
        const auto mix = [&h](std::uint64_t x) {
            h ^= x;
            h *= 1099511628211ull;
        };
        if (auto* object = v.getDynamicObject())
            for (const auto& entry : object->getProperties())
            {
                mix(static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(entry.name.getCharPointer().getAddress())));
                mix(std::bit_cast<std::uint64_t>(static_cast<double>(entry.value)));
            }
        else
            mix(0);
        return static_cast<std::int64_t>(h);
    };
    const auto flag = [](bool b) { return static_cast<std::int64_t>(b ? 1 : 0); };

    std::vector<std::int64_t> key;
    key.reserve(cardInputs.last.size());
    key.push_back(static_cast<std::int64_t>(stateChanges->count()));
    key.push_back(static_cast<std::int64_t>(view));
    key.push_back(content(effective));
    key.push_back(content(fixed));
    key.push_back(flag(telemetryLive));
    for (const auto& [bank, id] : bankCache)
        key.push_back(static_cast<std::int64_t>(reinterpret_cast<std::intptr_t>(bank.get())));
    key.push_back(processor.getFxRackRoutingMode());
    key.push_back(processor.getActiveFxSlotCount());
    for (int p = 0; p < static_cast<int>(fxPowerButtons.size()); ++p)
    {
        const int slot = processor.getFxSlotAtPosition(p);
        key.push_back(slot);
        key.push_back(slot >= 0 ? processor.getFxSlotType(slot) : -1);
        key.push_back(slot >= 0 ? processor.getFxSlotBranch(slot) : -1);
    }
    for (const std::int64_t v : { static_cast<std::int64_t>(skinId), static_cast<std::int64_t>(lastQuality),
                                  static_cast<std::int64_t>(tembra::ui::i18n::revision()),
                                  static_cast<std::int64_t>(tembra::ui::typography::state().revision),
                                  static_cast<std::int64_t>(getWidth()), static_cast<std::int64_t>(getHeight()),
                                  static_cast<std::int64_t>(vectorKind), static_cast<std::int64_t>(surfaceMode),
                                  static_cast<std::int64_t>(selectedSceneCorner), static_cast<std::int64_t>(selectedModSource),
                                  static_cast<std::int64_t>(vizerModeBox.getSelectedId()), flag(dreamWaveShown),
                                  flag(detailsShown), flag(performanceFxShown), flag(sceneEditorShown),
                                  flag(vectorDrag.dragging), flag(isVectorWorkspace()) })
        key.push_back(v);
    for (const bool paused : oscPaused)
        key.push_back(flag(paused));
    for (const bool paused : filterPaused)
        key.push_back(flag(paused));
    for (const bool visible : modSourceVisible)
        key.push_back(flag(visible));

    if (!cardInputs.note(key) && !banksChanged)
        return false;
    cardEffectiveFrame = effective;
    cardStaticFrame = fixed;
    return true;
}

void Tembra3Dashboard::repaintAfterTick(const TickFacts& facts)
{
    lastRepaint = {};
    if (facts.fullRepaint)
    {
        vectorSound = {};
        filterCurvesShown = {};
        envelopeShown = {};
        lastRepaint.whole = true;
        haloStepShown = tembra::ui::home::CornerHaloArcs::clockStep(animation.visualClock);
        repaint();
        return;
    }
    const bool visuals = facts.quality >= 1;
    const auto& a = animation;
    const bool isAudible = telemetryLive && tembra::ui::home::telemetryAudible(telemetry);
    const bool bandsActive = std::any_of(a.organLevels.begin(), a.organLevels.end(), [](float l) { return l > 0.001f; });
    const bool trailShown = facts.trailPointsBefore > 1 || cursorTrail.size() > 1;

    // Turning halos alone repaint their four corners, not the whole section.
    const bool halosTurn = visuals && vectorKind <= orbitKind && facts.halos;
    const bool sounding = isAudible || facts.wasAudible || facts.liveChanged || a.outputEnergy > 0.002f || bandsActive;
    if (!sounding)
        vectorSound = {};
    const bool surfaceView = (vectorKind == surfaceKind && surfaceMode == 0) || vectorKind == orbitKind;
    lastRepaint.vectorSection = (visuals && vectorKind <= orbitKind && trailShown) || facts.banksChanged
                                || (visuals && vectorMotionOn()) || (sounding && (!surfaceView || vectorSoundChanged()))
                                || ((vectorKind == vizerKind || vectorKind == terrainKind) && a.visualDrive > 0.002f)
                                || (vectorKind == vizerKind && vizerModeBox.getSelectedId() == liveTerrainItem && terrainDirty);
    // The halos stand still between the visual clock's steps.
    const auto haloStep = tembra::ui::home::CornerHaloArcs::clockStep(a.visualClock);
    if (lastRepaint.vectorSection)
    {
        haloStepShown = haloStep;
        repaint(rect(vectorBox));
    }
    else if (halosTurn && haloStep != haloStepShown)
    {
        haloStepShown = haloStep;
        lastRepaint.cornerHalos = true;
        // Only the marks moved: the cached cards under them stay.
        const tembra::ui::home::HomeLayerCache::MarksOnly marks(*layerCache);
        for (int corner = 0; corner < 4; ++corner)
            repaint(cornerHaloArea(corner));
    }

    lastRepaint.liveBand = (telemetryLive && !tembra::ui::home::scopeSilent(telemetry)) || facts.liveChanged
                           || !facts.wasSilent;
    lastRepaint.animatedAreas = isAudible || facts.wasAudible || facts.liveChanged || a.outputEnergy > 0.002f;
    if (lastRepaint.animatedAreas)
    {
        lastRepaint.modulationPreview = sceneEditorShown || modulationPreviewMoved();
        if (sceneEditorShown)
            repaint(sceneMapBounds().expanded(2.0f).getSmallestIntegerContainer());
        else if (lastRepaint.modulationPreview)
            repaint(modulationBox.x + 145, modulationBox.y + 60, std::max(modulationBox.w - 158, 0),
                    std::max(modulationBox.h - 138, 0));
    }

    // The wells, plots and the live band draw over the cards' still pictures,
    // which stay.
    const tembra::ui::home::HomeLayerCache::MarksOnly overCards(*layerCache);
    // The band's caption row only when its caption changes: the plot's curve
    // (26 px either side of its centre line, miters up to 4.8 px past that)
    // stays below the row.
    if (lastRepaint.liveBand)
    {
        if (dnaCaption() == dnaCaptionShown)
            repaint(dnaBox.x + 12, dnaBox.y + 50, std::max(dnaBox.w - 24, 0), 66);
        else
            repaint(dnaBox.x + 12, dnaBox.y + 33, std::max(dnaBox.w - 24, 0), 83);
    }
    if (!lastRepaint.animatedAreas)
        return;
    std::array<bool, 4> wanted {}, handled {};
    for (size_t osc = 0; osc < oscillatorBoxes.size(); ++osc)
        wanted[osc] = !oscPaused[osc] || oscUsesInstrument[osc];
    // The worker draws the wells it takes and repaints them when they land.
    sendWellsToWorker(wanted, handled);
    for (size_t osc = 0; osc < oscillatorBoxes.size(); ++osc)
    {
        const auto& box = oscillatorBoxes[osc];
        if (wanted[osc] && !handled[osc])
            repaint(box.x + 13, box.y + 59, std::max(static_cast<int>(0.44f * static_cast<float>(box.w)) - 16, 0),
                    std::max(box.h - 69, 0));
    }
    // A filter's curves move only with its live cutoff, resonance and spread:
    // a held chord draws them once.
    for (size_t f = 0; f < 2; ++f)
        if (!filterPaused[f])
        {
            const auto inputs = filterCurveInputs(static_cast<int>(f));
            if (filterCurvesShown[f] == inputs)
                continue;
            filterCurvesShown[f] = inputs;
            ++lastRepaint.filterCurves;
            const auto& box = filterBoxes[f];
            repaint(box.x + 16 - curveGlowOverhang, box.y + 72,
                    std::max((2 * box.w - 80) / 3, 0) + 2 * curveGlowOverhang, std::max(box.h - 168, 0));
        }
}

// The envelope slot of the selected source: 7 is the fourth, 14 and on
// count from 4; the telemetry holds the first four.
void Tembra3Dashboard::updateLiveEnvelope()
{
    if (envelopeEditor == nullptr || !envelopeEditor->isVisible()) // the page shows: its frame runs
        return;
    const int s = selectedModSource;
    const int slot = std::clamp(s == 7 ? 3 : s >= 14 ? s - 10 : s, 0, 3);
    const auto& record = telemetry.envelopes[static_cast<size_t>(slot)];
    const bool active = telemetryLive && telemetry.activeVoiceCount >= 1 && record.stage >= 1 && record.stage <= 6
                        && std::isfinite(record.level) && std::isfinite(record.stageProgress);
    const float level = active ? std::clamp(record.level, 0.0f, 1.0f) : 0.0f;
    const float progress = active ? std::clamp(record.stageProgress, 0.0f, 1.0f) : 0.0f;

    auto& e = *envelopeEditor;
    const bool flagChanged = e.isLive() != active;
    e.setLive(level, progress, record.stage, active);
    const auto marker = e.liveMarkerArea();
    // The cursor draws over the editor's shape and the page's still well: a
    // moved cursor repaints where it was and where it is; the flag also
    // changes the editor's title ("LIVE / ").
    const tembra::ui::home::HomeLayerCache::MarksOnly overCards(*layerCache);
    if (flagChanged)
        e.repaint();
    else if (marker != envelopeMarkerShown)
        e.repaintLiveMarker(envelopeMarkerShown, marker);
    envelopeMarkerShown = marker;
}

// Under an envelope the preview area holds only the envelope editor, which
// draws its shape from the effective values (its geometry), its live fields
// and the output range of the envelope's level: the same three draw the
// same picture. LFO curves and MSEG editors follow the sound every frame.
bool Tembra3Dashboard::modulationPreviewMoved()
{
    if (envelopeEditor == nullptr || !envelopeEditor->isVisible())
    {
        envelopeShown = {};
        return true;
    }
    const auto& e = *envelopeEditor;
    const auto g = e.geometry();
    const auto level = tembra::ui::generatorLevelSummary(
        processor.getParameterState(), static_cast<tembra::ModSource>(e.modulationSourceCode()), &e);
    const auto bits = [](float v) { return static_cast<std::int64_t>(std::bit_cast<std::uint32_t>(v)); };
    std::vector<std::int64_t> key;
    key.reserve(48);
    // The live cursor repaints itself (updateLiveEnvelope).
    for (const float v : { g.plotLeft, g.plotTop, g.plotWidth, g.plotHeight, g.amount, g.scale, g.baseline, g.amplitude,
                           level.minimum, level.maximum })
        key.push_back(bits(v));
    for (const auto& p : g.points)
    {
        key.push_back(bits(p.x));
        key.push_back(bits(p.y));
    }
    for (const float v : g.display)
        key.push_back(bits(v));
    for (const int v : { e.getEnvelopeIndex(), level.levelKnown ? 1 : 0,
                         g.adMode ? 1 : 0, g.flat ? 1 : 0, g.bipolar ? 1 : 0, static_cast<int>(g.curveLaw) })
        key.push_back(v);
    return envelopeShown.note(key);
}

// The Surface and Orbit graphs show the sound through its energy (mist,
// surface contrast, corner glow), the cursor, the gains and readouts, the
// layered status line's depths and the surface picture. The energy counts by
// the opacities it gives (a moving energy within one colour step draws the
// same pixels); the positions and gains finer than a pixel or a digit.
bool Tembra3Dashboard::vectorSoundChanged()
{
    using P = tembra::ui::home::VectorDisplayPainter;
    const auto f = P::frame(*this);
    const auto fine = [](float v) {
        return std::isfinite(v) ? static_cast<std::int64_t>(std::lround(std::clamp(v, -16.0f, 16.0f) * 4096.0f))
                                : std::int64_t { -1 };
    };
    std::vector<std::int64_t> key;
    key.reserve(20);
    // The energy reaches the pixels only through these colours' 8-bit alphas.
    const auto alphaOf = [](float opacity) { return static_cast<std::int64_t>(juce::Colours::black.withAlpha(opacity).getAlpha()); };
    const auto opacities = P::surfaceOpacities(*this, f);
    key.push_back(alphaOf(opacities.mist));
    key.push_back(opacities.overlay > 0.001f ? alphaOf(opacities.overlay) : -1);
    key.push_back(alphaOf(P::cornerGlowOpacity(f)));
    for (const float v : { f.cursor.x, f.cursor.y, f.base.x, f.base.y, f.morph, f.gains[0], f.gains[1], f.gains[2], f.gains[3] })
        key.push_back(fine(v));
    key.push_back(f.liveVoices ? 1 : 0);
    for (const auto& c : f.corners)
        key.push_back(static_cast<std::int64_t>(c.getARGB()));
    auto surface = P::surfaceInputs(*this, f.graph, lastQuality);
    for (int i = 0; i < 4; ++i)
        surface.banks[static_cast<size_t>(i)] = processor.getOscillatorWavetableBank(i).get();
    const bool rebuild = f.surface && tembra::ui::home::decideSurfaceRebuild(surfaceCache, surface, clock())
                                          != tembra::ui::home::SurfaceRebuild::keep;
    if (value(TickValue::sceneLayered) >= 0.5f) // the status line's live depths, in whole percent
        for (int bank = 0; bank < 4; ++bank)
            key.push_back(juce::roundToInt(
                bank == activeSceneBank()
                    ? displayValue(TickValue::vectorAmount)
                    : displayValue(static_cast<TickValue>(static_cast<int>(TickValue::layerDepth0) + bank))));
    return vectorSound.note(key) || rebuild;
}

juce::Rectangle<int> Tembra3Dashboard::cornerHaloArea(int corner) const
{
    const auto centre = tembra::ui::home::VectorDisplayPainter::plot(
        vectorGraphBounds(), sceneAnchors()[static_cast<size_t>(std::clamp(corner, 0, 3))]);
    // The painting's style and the frame's may differ for a frame; the larger marker then.
    const bool dream = (dreamWaveStyle || dreamWaveShown) && trailView(vectorKind, surfaceMode);
    const float side = 2.0f * ((dream ? dreamMarkerRadius : markerRadius) + haloReach);
    return juce::Rectangle<float>(side, side).withCentre(centre).getSmallestIntegerContainer();
}
