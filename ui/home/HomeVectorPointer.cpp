// The Ruvoro Vovo pointer: press, drag, release and double-click on the
// graph or the scene map move the base position or a scene corner, one undo
// step and one host gesture per drag; and the choice of the twelve views.
// [message]
#include "plugin/processor/PluginProcessor.h"
#include "ui/home/HomeSceneControls.h"
#include "ui/home/SurfaceLiveTest.h"
#include "ui/home/Tembra3Dashboard.h"

#include <algorithm>
#include <cmath>
#include <tuple>

namespace
{
const juce::Identifier homeVectorDisplayId { "uiHomeVectorDisplay" };

constexpr int firstView = 1, lastView = 12;
constexpr int surfaceKind = 0, orbitKind = 3, terrainKind = 6;
// Pixel distances. The map's reach beyond its edge is just under its pick radius, so a corner
// lying on the edge can also be grabbed from outside.
constexpr int graphInset = 28, mapPickRadius = 12, graphPickRadius = 22, mapReach = 11;
// Compared in the normalised 0..1 range, not in plain parameter units.
constexpr float writeTolerance = 1.0e-7f;

// View id 1..12 → view family and the surface sub-view it shows.
struct ViewRow
{
    int kind;
    int surfaceMode;
};
// Indexed by id - 1, so there must be a row for each id up to lastView. Ids 1 and 3 share a row
// and differ by the stored surface style; 10, 11 and 12 share one too, and 11 and 12 also set the
// vizer mode box.
constexpr ViewRow viewRows[] = { { 0, 0 }, { 6, 0 }, { 0, 0 }, { 0, 1 }, { 0, 2 }, { 3, 0 },
                                 { 1, 0 }, { 2, 0 }, { 4, 0 }, { 5, 0 }, { 5, 0 }, { 5, 0 } };
constexpr int dreamSurfaceView = 1, plainSurfaceView = 3, prismRainView = 11, liveTerrainView = 12;

bool draggableView(int kind)
{
    return kind == surfaceKind || kind == orbitKind || kind == terrainKind;
}

// Insets the graph by 28 px a side: 300 px wide leaves 244, and anything under 56 gives 0, which
// updateVectorFromPoint rejects before dividing by it.
juce::Rectangle<float> plotArea(juce::Rectangle<int> graph)
{
    return { static_cast<float>(graph.getX() + graphInset), static_cast<float>(graph.getY() + graphInset),
             static_cast<float>(std::max(graph.getWidth() - 2 * graphInset, 0)),
             static_cast<float>(std::max(graph.getHeight() - 2 * graphInset, 0)) };
}
} // namespace

juce::Rectangle<int> Tembra3Dashboard::vectorGraphBounds() const
{
    const auto& V = vectorBox;
    // The terrain view without details reserves 32 px less below the graph. Hit testing and the
    // point-to-value mapping both use this rectangle, so they change together.
    const int m = vectorKind == terrainKind && !detailsShown ? 150 : 182;
    return { V.x + 24, V.y + 60, V.w - 48, V.h - m };
}

void Tembra3Dashboard::setVectorParameter(juce::RangedAudioParameter* target, float plainValue)
{
    if (target == nullptr)
        return;
    const float n = target->convertTo0to1(plainValue);
    // A drag can report many points that map to the same value, for instance when clamped at an
    // edge. Those are dropped here, so the host isn't notified again.
    if (std::abs(target->getValue() - n) < writeTolerance)
        return;
    target->setValueNotifyingHost(n);
}

void Tembra3Dashboard::beginVectorDrag(const juce::String& transactionName)
{
    // Begin and end of the host gesture must pair up, so a second begin during a drag does
    // nothing. The caller sets dragAnchor first, since it decides below which two parameters the
    // drag moves.
    if (vectorDrag.dragging)
        return;
    flushParameterState();
    processor.getUndoManager().beginNewTransaction(transactionName);
    // Refreshed for corner drags too, because mouseDoubleClick resets whatever baseX and baseY
    // point to.
    std::tie(baseX, baseY) = tembra::ui::scenes::sceneBasePair(*this, processor.getParameterState());
    vectorDrag.dragging = true;
    if (vectorDrag.dragAnchor >= 0)
    {
        // Joins bank, corner and axis into the parameter id: bank 1 and corner 2 give
        // "sceneAnchor12X" and "sceneAnchor12Y". The pointers found here are kept for the whole
        // drag, so the gesture ends on the same parameters it began on, even if the active bank
        // changes meanwhile.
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
    // Flushed before the transaction is closed below, so the drag's last values belong to its own
    // undo step.
    flushParameterState();
    vectorDrag.dragging = false;
    for (auto* axis : { vectorDrag.dragX, vectorDrag.dragY })
        if (axis != nullptr)
            axis->endChangeGesture();
    // Forgets the picked corner, the map flag and the axis pointers, so the next press starts from
    // the defaults.
    vectorDrag = {};
    // Close the drag's undo step, so later edits never join it.
    processor.getUndoManager().beginNewTransaction();
}

void Tembra3Dashboard::updateVectorFromPoint(juce::Point<float> p)
{
    const auto area = vectorDrag.dragOnSceneMap ? sceneMapBounds() : plotArea(vectorGraphBounds());
    if (area.getWidth() <= 0.0f || area.getHeight() <= 0.0f)
        return;
    // Positions outside the area stick to its edges. With left edge 100 and width 200, x = 150
    // gives 0.25 and writes 25.
    const float nx = std::clamp((p.x - area.getX()) / area.getWidth(), 0.0f, 1.0f);
    // Screen y grows downwards and the parameter upwards, hence the flip: a quarter of the way
    // down gives 0.75 and writes 75.
    const float ny = std::clamp(1.0f - (p.y - area.getY()) / area.getHeight(), 0.0f, 1.0f);
    // Without a drag the base pair is looked up afresh; during one, the axes chosen in
    // beginVectorDrag stay in force.
    if (!vectorDrag.dragging)
        std::tie(baseX, baseY) = tembra::ui::scenes::sceneBasePair(*this, processor.getParameterState());
    auto* xParameter = vectorDrag.dragging ? vectorDrag.dragX : baseX;
    auto* yParameter = vectorDrag.dragging ? vectorDrag.dragY : baseY;
    setVectorParameter(xParameter, 100.0f * nx);
    setVectorParameter(yParameter, 100.0f * ny);
    repaint(rect(vectorBox));
}

void Tembra3Dashboard::mouseDown(const juce::MouseEvent& e)
{
    const auto point = e.position;
    bool onMap = false;
    if (sceneEditorShown)
    {
        const auto S = sceneMapBounds();
        onMap = point.x >= S.getX() - mapReach && point.y >= S.getY() - mapReach
                && point.x < S.getX() - mapReach + std::max(S.getWidth() + 2 * mapReach, 0.0f)
                && point.y < S.getY() - mapReach + std::max(S.getHeight() + 2 * mapReach, 0.0f);
    }
    if (!onMap && !(draggableView(vectorKind) && vectorGraphBounds().contains(e.getPosition())))
        return;

    // Closes a drag whose release never came, and must run before the new flags are set because it
    // resets vectorDrag.
    endVectorDrag();
    vectorDrag.dragOnSceneMap = onMap;
    const auto area = onMap ? sceneMapBounds() : plotArea(vectorGraphBounds());
    const float radius = static_cast<float>(onMap ? mapPickRadius : graphPickRadius);

    const auto* factoryMap = processor.getParameterState().getRawParameterValue("sceneFactoryMap");
    // Corners can be picked only when the factory map parameter is absent or not above 0.
    // Otherwise a press moves the base position.
    const bool anchorsReachable = factoryMap == nullptr || static_cast<int>(factoryMap->load()) <= 0;
    if (anchorsReachable)
    {
        const auto anchors = sceneAnchors();
        for (int i = 0; i < 4; ++i)
        {
            const auto& a = anchors[static_cast<size_t>(i)];
            const juce::Point<float> screen { area.getX() + area.getWidth() * a.x,
                                              area.getY() + area.getHeight() - area.getHeight() * a.y };
            // The first corner within the radius wins, not the nearest, so where corners overlap
            // the lowest index is taken.
            if (screen.getDistanceFrom(point) < radius)
            {
                vectorDrag.dragAnchor = i;
                selectedSceneCorner = i;
                break;
            }
        }
    }
    beginVectorDrag(vectorDrag.dragAnchor >= 0 ? "Move scene point" : "Move Vector base");
    refreshHomePerformance(); // the SCENES controls follow the selected corner
    // The press itself already moves the target: a corner grabbed 8 px off its centre jumps to the
    // pointer. This follows beginVectorDrag so that the jump falls inside the gesture and undo
    // step.
    updateVectorFromPoint(point);
}

void Tembra3Dashboard::mouseDrag(const juce::MouseEvent& e)
{
    if (vectorDrag.dragging)
        updateVectorFromPoint(e.position);
}

void Tembra3Dashboard::mouseUp(const juce::MouseEvent&)
{
    endVectorDrag();
}

void Tembra3Dashboard::mouseDoubleClick(const juce::MouseEvent& e)
{
    const auto& V = vectorBox;
    const juce::Rectangle<int> titleStrip { V.x + 12, V.y + 4, 160, 24 };
    if (e.mods.isShiftDown() && titleStrip.contains(e.getPosition()))
    {
        openViduduVozor();
        return;
    }
    if (!draggableView(vectorKind) || !vectorGraphBounds().contains(e.getPosition()))
        return;
    // If a drag is already open, the reset joins it and leaves mouseUp to close it. Otherwise the
    // reset opens and closes a gesture of its own.
    const bool opened = !vectorDrag.dragging;
    if (opened)
        beginVectorDrag("Reset Vector base");
    // getDefaultValue is normalised while setVectorParameter takes plain units, hence the
    // conversion.
    for (auto* axis : { baseX, baseY })
        if (axis != nullptr)
            setVectorParameter(axis, axis->convertFrom0to1(axis->getDefaultValue()));
    if (opened && vectorDrag.dragging)
        endVectorDrag();
    repaint(rect(vectorBox));
}

void Tembra3Dashboard::selectVectorDisplay(int id)
{
    if (id < firstView || id > lastView)
        return;
    // Ends the drag while the old view's kind and geometry still apply.
    endVectorDrag();
    const auto& row = viewRows[id - 1];
    vectorKind = row.kind;
    surfaceMode = row.surfaceMode;
    auto& options = processor.getProjectOptions();
    if (id == dreamSurfaceView || id == plainSurfaceView)
        options.setUiVectorSurfaceStyle(id == dreamSurfaceView ? 1 : 0);
    // Maps id 11 to box item 6 and id 12 to item 7. The synchronous notification lets the box's
    // listeners run before the refreshes below.
    if (id == prismRainView || id == liveTerrainView)
        vizerModeBox.setSelectedId(id - 5, juce::sendNotificationSync);
    dreamWaveShown = options.getUiVectorSurfaceStyle() == 1;
    getProperties().set("surfaceMode", surfaceMode);
    getProperties().set("vectorDisplayChoice", id);
    // Passing no undo manager keeps a change of view out of the undo history.
    stateTree().setProperty(homeVectorDisplayId, id, nullptr);
    showLiveSurface();
    refreshHomePerformance();
    repaint(rect(vectorBox));
}

void Tembra3Dashboard::showLiveSurface()
{
    if (liveSurface == nullptr)
        return;
    const int mode = surfaceMode == 1 ? tembra::ui::SurfaceLiveTest::sourceOnly : tembra::ui::SurfaceLiveTest::outputOnly;
    liveSurface->setViewMode(mode);
    // Shows only for the surface kind with sub-view 1 (source) or 2 (output). The mode above is
    // set even while hidden, so the component is ready when it appears.
    liveSurface->setVisible(vectorKind == surfaceKind && surfaceMode != 0);
}
