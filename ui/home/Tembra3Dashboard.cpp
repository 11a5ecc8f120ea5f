// Construction, skin, visibility and teardown of the HOME page, the arcade
// game it holds, the Ruvoro Vovo view choice and the drag gesture.
#include "ui/home/Tembra3Dashboard.h"

#include "plugin/processor/PluginProcessor.h"
#include "ui/foundation/Tembra3SkinRegistry.h"

namespace
{
const juce::Identifier homeVectorDisplayId { "uiHomeVectorDisplay" };
const juce::Identifier vizerModeId { "uiVizerMode" };
const juce::Identifier vectorWorkspaceId { "vectorWorkspace" };
const juce::Identifier smokeSamplesId { "smokeSamples" };

constexpr int firstView = 1, lastView = 12;

// View id 1..12 → view family and the surface sub-view it shows.
struct ViewRow
{
    int kind;
    int surfaceMode;
};
constexpr ViewRow viewRows[] = { { 0, 0 }, { 6, 0 }, { 0, 0 }, { 0, 1 }, { 0, 2 }, { 3, 0 },
                                 { 1, 0 }, { 2, 0 }, { 4, 0 }, { 5, 0 }, { 5, 0 }, { 5, 0 } };
constexpr int dreamSurfaceView = 1, plainSurfaceView = 3, prismRainView = 11, liveTerrainView = 12;

constexpr const char* viewCaptions[] = { "SURFACE", "ORBIT", "WAVE", "SHAPE", "SCOPE", "VIZER" };
constexpr const char* atmosphereCaptions[] = { "MIST", "HALOS", "TRAIL" };
// VIZER modes 0..6; the combo's item id is the mode + 1.
constexpr const char* vizerModes[] = { "Colour organ",  "Waveform",   "Energy rings",     "Energy bars",
                                       "Spectral mist", "Prism Rain", "Live Wave Terrain" };
} // namespace

Tembra3Dashboard::Tembra3Dashboard(Tembra3AudioProcessor& p, Tembra3SkinId skin)
    : processor(p),
      palette(Tembra3SkinRegistry::palette(Tembra3SkinId::spectral)),
      clock([] { return juce::Time::getMillisecondCounterHiRes(); })
{
    addChildComponent(viduduVozorPanel);
    viduduVozorPanel.onClose = [this] { repaint(rect(vectorBox)); };
    lastFrameMs = clock();

    setOpaque(true);
    setComponentID("home.dashboard");
    setup();
    setSkin(skin);
    const int view = stateTree().getProperty(homeVectorDisplayId, 0);
    if (view >= firstView && view <= lastView)
        selectVectorDisplay(view);

    startTimerHz(tembra::ui::home::startupTimerHz);
    vblankAttachment.reset();
    vblankAttachment = std::make_unique<juce::VBlankAttachment>(this, [this] { vblankTick(clock() / 1000.0); });
}

Tembra3Dashboard::~Tembra3Dashboard()
{
    vblankAttachment.reset();
    stopTimer();
    endVectorDrag();
}

void Tembra3Dashboard::setup()
{
    // The Ruvoro Vovo controls the clock keeps in step; their sections place
    // and show them.
    for (size_t i = 0; i < viewButtons.size(); ++i)
    {
        auto& button = viewButtons[i];
        button.setButtonText(viewCaptions[i]);
        button.setComponentID("home.vector.view." + juce::String(viewCaptions[i]).toLowerCase());
        addChildComponent(button);
    }
    dreamWaveButton.setComponentID("home.vector.dreamWave");
    dreamWaveButton.setToggleState(processor.getProjectOptions().getUiVectorSurfaceStyle() == 1, juce::dontSendNotification);
    addChildComponent(dreamWaveButton);

    for (int mode = 0; mode < static_cast<int>(std::size(vizerModes)); ++mode)
        vizerModeBox.addItem(vizerModes[mode], mode + 1);
    vizerModeBox.setComponentID("home.vector.vizerMode");
    vizerModeBox.setSelectedId(juce::jlimit(0, 6, static_cast<int>(stateTree().getProperty(vizerModeId, 0))) + 1,
                               juce::dontSendNotification);
    vizerModeBox.onChange = [this] {
        if (const int id = vizerModeBox.getSelectedId(); id >= 1)
            stateTree().setProperty(vizerModeId, id - 1, nullptr);
    };
    addChildComponent(vizerModeBox);

    coordinatesLabel.setComponentID("home.vector.coordinates");
    weightsLabel.setComponentID("home.vector.weights");
    motionStatus.setComponentID("home.vector.status");
    for (auto* label : { &coordinatesLabel, &weightsLabel, &motionStatus })
        addChildComponent(*label);
    sculptAmountSlider.setComponentID("home.vector.sculpt.amount");
    addChildComponent(sculptAmountSlider);
    for (size_t bit = 0; bit < atmosphereButtons.size(); ++bit)
    {
        auto& button = atmosphereButtons[bit];
        button.setButtonText(atmosphereCaptions[bit]);
        button.setComponentID("home.vector.atmosphere." + juce::String(static_cast<int>(bit)));
        addChildComponent(button);
    }

    baseX = parameter("vectorX");
    baseY = parameter("vectorY");
    collectWatchedParameters();
}

void Tembra3Dashboard::collectWatchedParameters()
{
    auto& tree = processor.getParameterState();
    const auto& registry = processor.getPresetManager().getMetadataRegistry();
    watchedParameters.clear();
    watchedParameters.reserve(registry.size());
    for (const auto& record : registry)
        if (const auto* cell = tree.getRawParameterValue(record.id))
            watchedParameters.push_back(cell);
    watchedValues.assign(watchedParameters.size(), -99999.0f);
}

void Tembra3Dashboard::setSkin(Tembra3SkinId skin)
{
    skinId = skin;
    palette = Tembra3SkinRegistry::palette(skin);
    surfaceRebuild = true;
    surfaceImage = {};
    coordinatesLabel.setColour(juce::Label::textColourId, palette.textSecondary);
    weightsLabel.setColour(juce::Label::textColourId, palette.textSecondary);
    motionStatus.setColour(juce::Label::textColourId, palette.accent);
    repaint();
}

void Tembra3Dashboard::visibilityChanged()
{
    if (!pageShowing())
    {
        endVectorDrag();
        cursorTrail.clear();
        getProperties().set(smokeSamplesId, 0);
    }
    lastFrameMs = clock();
}

void Tembra3Dashboard::resized()
{
    surfaceRebuild = true;
    surfaceImage = {};
    layoutCards();
    if (!viduduVozorPanel.isOnDesktop())
        viduduVozorPanel.setBounds(getLocalBounds());
}

void Tembra3Dashboard::setVectorWorkspace(bool shown)
{
    vectorWorkspace = shown;
    getProperties().set(vectorWorkspaceId, shown);
    layoutCards();
}

bool Tembra3Dashboard::isVectorWorkspace() const
{
    // The editor's navigation may set the property directly.
    return static_cast<bool>(getProperties().getWithDefault(vectorWorkspaceId, vectorWorkspace));
}

bool Tembra3Dashboard::isVectorWorkspaceControl(const juce::Component& child) const
{
    return child.getComponentID().startsWith("home.vector.") && &child != &viduduVozorPanel;
}

void Tembra3Dashboard::openViduduVozor()
{
    if (isVectorWorkspace())
        return;
    endVectorDrag();
    if (!viduduVozorPanel.isOnDesktop())
        viduduVozorPanel.setBounds(getLocalBounds());
    viduduVozorPanel.open();
}

void Tembra3Dashboard::selectVectorDisplay(int id)
{
    if (id < firstView || id > lastView)
        return;
    endVectorDrag();
    const auto& row = viewRows[id - 1];
    vectorKind = row.kind;
    surfaceMode = row.surfaceMode;
    auto& options = processor.getProjectOptions();
    if (id == dreamSurfaceView || id == plainSurfaceView)
        options.setUiVectorSurfaceStyle(id == dreamSurfaceView ? 1 : 0);
    if (id == prismRainView || id == liveTerrainView)
        vizerModeBox.setSelectedId(id - 5, juce::sendNotificationSync);
    dreamWaveShown = options.getUiVectorSurfaceStyle() == 1;
    getProperties().set("surfaceMode", surfaceMode);
    getProperties().set("vectorDisplayChoice", id);
    stateTree().setProperty(homeVectorDisplayId, id, nullptr);
    surfaceImage = {};
    refreshHomePerformance();
    repaint(rect(vectorBox));
}

void Tembra3Dashboard::beginVectorDrag(const juce::String& transactionName)
{
    if (vectorDrag.dragging)
        return;
    flushParameterState();
    processor.getUndoManager().beginNewTransaction(transactionName);
    vectorDrag.dragging = true;
    if (vectorDrag.dragAnchor >= 0)
    {
        const juce::String anchor = "sceneAnchor" + juce::String(activeSceneBank()) + juce::String(vectorDrag.dragAnchor);
        vectorDrag.dragX = parameter(anchor + "X");
        vectorDrag.dragY = parameter(anchor + "Y");
    }
    else
    {
        vectorDrag.dragX = baseX;
        vectorDrag.dragY = baseY;
    }
    for (auto* axis : { vectorDrag.dragX, vectorDrag.dragY })
        if (axis != nullptr)
            axis->beginChangeGesture();
}

void Tembra3Dashboard::endVectorDrag()
{
    if (!vectorDrag.dragging)
        return;
    flushParameterState();
    vectorDrag.dragging = false;
    for (auto* axis : { vectorDrag.dragX, vectorDrag.dragY })
        if (axis != nullptr)
            axis->endChangeGesture();
    vectorDrag = {};
}

juce::Point<float> Tembra3Dashboard::vectorCursorPosition() const
{
    return { displayValue("vectorX", 50.0f) / 100.0f, displayValue("vectorY", 50.0f) / 100.0f };
}

void Tembra3Dashboard::updateTerrainOutput(float)
{
    // The terrain view measures its bands when it is painted.
}

void Tembra3Dashboard::setClock(Clock newClock)
{
    clock = newClock ? std::move(newClock) : Clock([] { return juce::Time::getMillisecondCounterHiRes(); });
    lastFrameMs = clock();
    telemetryChangedMs = lastFrameMs;
}

bool Tembra3Dashboard::pageShowing() const
{
    if (isShowing())
        return true;
    const auto* root = headlessRoot.getComponent();
    if (root == nullptr || !root->isParentOf(this))
        return false;
    for (const auto* c = static_cast<const juce::Component*>(this); c != root; c = c->getParentComponent())
        if (!c->isVisible())
            return false;
    return true;
}

juce::ValueTree Tembra3Dashboard::stateTree() const
{
    return processor.getParameterState().state;
}

juce::RangedAudioParameter* Tembra3Dashboard::parameter(const juce::String& id) const
{
    return processor.getParameterState().getParameter(id);
}

void Tembra3Dashboard::flushParameterState() const
{
    (void) processor.getParameterState().copyState();
}
