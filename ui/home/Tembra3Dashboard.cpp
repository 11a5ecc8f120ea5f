// Construction, skin, visibility and teardown of the HOME page and the arcade
// game it holds. The controls are built in HomeControls.cpp; the Ruvoro Vovo
// pointer and view choice live in HomeVectorPointer.cpp.
#include "ui/home/Tembra3Dashboard.h"

#include "plugin/processor/PluginProcessor.h"
#include "content/presets/Tembra3PresetManager.h"
#include "plugin/parameterstate/ParameterStateCells.h"
#include "ui/foundation/Tembra3SkinRegistry.h"
#include "ui/home/HomePerformanceControls.h"
#include "ui/home/HomeSceneControls.h"
#include "ui/home/SurfaceLiveTest.h"
#include "ui/modulation/MsegEditor.h"
#include "ui/modulation/Tembra3EnvelopeEditor.h"
#include "ui/foundation/ShowingCheck.h"
#include "ui/foundation/VisibilityWatch.h"
#include "ui/shell/EditorPassMemo.h"

namespace
{
const juce::Identifier homeVectorDisplayId { "uiHomeVectorDisplay" };
const juce::Identifier smokeSamplesId { "smokeSamples" };

// An absent view property reads as 0, which falls outside this range, so the constructor then
// selects no view.
constexpr int firstView = 1, lastView = 12;

} // namespace

Tembra3Dashboard::Tembra3Dashboard(Tembra3AudioProcessor& p, Tembra3SkinId skin)
    : processor(p),
      palette(Tembra3SkinRegistry::palette(Tembra3SkinId::spectral)),
      subNoisePanel(p.getParameterState()),
      doraziPanel(p.getParameterState()),
      clock([] { return juce::Time::getMillisecondCounterHiRes(); })
{
    stateChanges = std::make_unique<tembra::ui::StateChangeCounter>(p, p.getParameterState().state);
    addChildComponent(viduduVozorPanel);
    viduduVozorPanel.onClose = [this] { repaint(rect(vectorBox)); };
    lastFrameMs = clock();

    setOpaque(true);
    layerCache = new tembra::ui::home::HomeLayerCache(*this);
    setCachedComponentImage(layerCache);
    setComponentID("home.dashboard");
    setup();
    // Runs after setup(), so the skin's label colours replace whatever setup() gave those labels;
    // the spectral palette of the initialiser list is just a starting value.
    setSkin(skin);
    const int view = stateTree().getProperty(homeVectorDisplayId, 0);
    if (view >= firstView && view <= lastView)
        selectVectorDisplay(view);

    startTimerHz(tembra::ui::home::startupTimerHz);
    vblankAttachment.reset();
    attachFrameClock();
    visibilityWatch = std::make_unique<tembra::ui::VisibilityWatch>(*this, [this] { attachFrameClock(); });
    setWellWorker(true);
}

// Safe to call repeatedly: an attachment that exists is kept, and a hidden page drops its own. The
// callback reads clock at each tick, so a clock set later takes effect without attaching again;
// 1500 ms reaches vblankTick() as 1.5 s.
void Tembra3Dashboard::attachFrameClock()
{
    const bool visible = tembra::ui::VisibilityWatch::visibleInTree(*this);
    if (!visible)
        vblankAttachment.reset();
    else if (vblankAttachment == nullptr)
        vblankAttachment = std::make_unique<juce::VBlankAttachment>(this, [this] { vblankTick(clock() / 1000.0); });
}

void Tembra3Dashboard::parentHierarchyChanged()
{
    attachFrameClock();
}

Tembra3Dashboard::~Tembra3Dashboard()
{
    wellPainter.reset(); // the worker stops before what it was sent goes
    // The watch goes before the attachment, because its callback runs attachFrameClock(), which
    // could create the attachment again.
    visibilityWatch.reset();
    vblankAttachment.reset();
    stopTimer();
    // The component owns the layer cache, so this call deletes it and the raw pointer must be
    // cleared straight after.
    setCachedComponentImage(nullptr);
    layerCache = nullptr;
    endVectorDrag();
    // The sculpt slider is declared after its attachment.
    sculptAmountAttachment.reset();
    sculptModeAttachment.reset();
}

// Every parameter with an ID, in the processor's own order, its value cell
// taken from one walk of the state: neither the sorted metadata registry (for
// preset files) nor a lookup by ID per parameter is needed to open HOME.
void Tembra3Dashboard::collectWatchedParameters()
{
    const auto& parameters = processor.getParameters();
    std::vector<std::atomic<float>*> cells;
    tembra::collectRawParameterCells(processor.getParameterState(), cells);
    watchedParameters.clear();
    watchedParameters.reserve(static_cast<size_t>(parameters.size()));
    // Cells pair with parameters by index, so the loop ends at the shorter list; skipping an entry
    // here does not shift the pairs that follow.
    for (int i = 0; i < parameters.size() && static_cast<size_t>(i) < cells.size(); ++i)
        if (const auto* withId = dynamic_cast<const juce::HostedAudioProcessorParameter*>(parameters[i]);
            withId != nullptr && withId->getParameterID().isNotEmpty() && cells[static_cast<size_t>(i)] != nullptr)
            watchedParameters.push_back(cells[static_cast<size_t>(i)]);
    // A placeholder far from ordinary parameter values, so the first comparison finds a
    // difference.
    watchedValues.assign(watchedParameters.size(), -99999.0f);
    watchedAtChange = 0;
}

void Tembra3Dashboard::setSkin(Tembra3SkinId skin)
{
    skinId = skin;
    palette = Tembra3SkinRegistry::palette(skin);
    // The kept surface picture and the terrain picture hold the old skin's colours, so both are
    // marked for redrawing before the repaint.
    surfaceCache.surfaceImage = {};
    terrainDirty = true;
    coordinatesLabel.setColour(juce::Label::textColourId, palette.textSecondary);
    weightsLabel.setColour(juce::Label::textColourId, palette.textSecondary);
    motionStatus.setColour(juce::Label::textColourId, palette.accent);
    repaint();
}

void Tembra3Dashboard::visibilityChanged()
{
    if (!pageShowing())
    {
        if (subNoisePanel.isVisible())
            showSubNoise(false);
        endVectorDrag();
        cursorTrail.clear();
        getProperties().set(smokeSamplesId, 0);
    }
    // Taken on showing as well as hiding: after ten hidden seconds the old mark would lie 10,000
    // ms in the past.
    lastFrameMs = clock();
}

void Tembra3Dashboard::resized()
{
    surfaceCache.surfaceImage = {};
    layoutCards();
    layoutControls();
    // Docked, the game fills the Ruvoro Vovo graph, clear of the navigation bar.
    if (!viduduVozorPanel.isOnDesktop())
        viduduVozorPanel.setBounds(vectorGraphBounds());
}

void Tembra3Dashboard::openViduduVozor()
{
    if (isVectorWorkspace())
        return;
    // Ends a drag under way before the game covers the graph, which closes its undo step and host
    // gestures.
    endVectorDrag();
    if (!viduduVozorPanel.isOnDesktop())
        viduduVozorPanel.setBounds(vectorGraphBounds());
    viduduVozorPanel.toFront(false); // over every HOME control
    viduduVozorPanel.open();
}

void Tembra3Dashboard::setClock(Clock newClock)
{
    clock = newClock ? std::move(newClock) : Clock([] { return juce::Time::getMillisecondCounterHiRes(); });
    // Both marks are retaken because times from two clocks cannot be subtracted: with an old mark
    // of 5000 and a new clock starting at 0, the elapsed time would be -5000 ms.
    lastFrameMs = clock();
    telemetryChangedMs = lastFrameMs;
}

bool Tembra3Dashboard::pageShowing(bool frameClock) const
{
    if (frameClock ? tembra::ui::showingRecently(*this) : tembra::ui::showing(*this))
        return true;
    const auto* root = headlessRoot.getComponent();
    if (root == nullptr || !root->isParentOf(this))
        return false;
    // Walks up from the page and stops at the root, whose own visibility is not asked. The
    // isParentOf() check above guarantees that the walk meets the root before it runs out of
    // parents.
    for (const auto* c = static_cast<const juce::Component*>(this); c != root; c = c->getParentComponent())
        if (!c->isVisible())
            return false;
    return true;
}

// A ValueTree is a handle to shared data, so changes made through the returned copy reach the live
// state.
juce::ValueTree Tembra3Dashboard::stateTree() const
{
    return processor.getParameterState().state;
}

// Null when no parameter has this ID, so callers must check.
juce::RangedAudioParameter* Tembra3Dashboard::parameter(const juce::String& id) const
{
    return processor.getParameterState().getParameter(id);
}

// copyState() first writes pending parameter values into the state tree; that effect is wanted
// here, and the copy itself is dropped.
void Tembra3Dashboard::flushParameterState() const
{
    (void) processor.getParameterState().copyState();
}
