// The editor's 24 module tiles: built once by the constructor, each behind
// every control of its page and in front of the page background; refreshed
// on every visual tick after the effective values. Also the OUTPUT page's
// flow tile and the FX page's flow pop-over, refreshed without live data.
#include "ui/PluginEditor.h"

#include "plugin/processor/PluginProcessor.h"
#include "ui/fx/FxPageShell.h"
#include "ui/modulation/EnvelopeView.h"
#include "ui/modulation/Tembra3LfoCurveEditor.h"
#include "ui/shell/EditorPassMemo.h"
#include "ui/tiles/Tembra3ModuleVisual.h"
#include "ui/foundation/ShowingCheck.h"

namespace
{
using Kind = Tembra3ModuleVisual::Kind;

enum class TilePage
{
    routing,
    character,
    performance,
    lfoView,
    arpSeq,
    synth,
    envelopeView
};

struct TileSlot
{
    int slot;
    Kind kind;
    int index;
    TilePage page;
};

// In creation order: slots 0 to 13, then 20 to 23, then 14 to 19.
constexpr TileSlot tileSlots[] = {
    { 0, Kind::vector, 0, TilePage::routing },
    { 1, Kind::scene, 0, TilePage::routing },
    { 2, Kind::flow, 0, TilePage::routing },
    { 3, Kind::warp, 0, TilePage::character },
    { 4, Kind::warp, 1, TilePage::character },
    { 5, Kind::warp, 2, TilePage::character },
    { 6, Kind::warp, 3, TilePage::character },
    { 7, Kind::unison, 0, TilePage::character },
    { 8, Kind::macroCards, 0, TilePage::performance },
    { 9, Kind::macros, 0, TilePage::performance },
    { 10, Kind::lfo, 0, TilePage::lfoView },
    { 11, Kind::lfo, 1, TilePage::lfoView },
    { 12, Kind::lfo, 2, TilePage::lfoView },
    { 13, Kind::lfo, 3, TilePage::lfoView },
    { 20, Kind::lfo, 4, TilePage::lfoView },
    { 21, Kind::lfo, 5, TilePage::lfoView },
    { 22, Kind::lfo, 6, TilePage::lfoView },
    { 23, Kind::lfo, 7, TilePage::lfoView },
    { 14, Kind::sequence, 0, TilePage::arpSeq },
    { 15, Kind::envelope, 0, TilePage::synth },
    { 16, Kind::envelope, 1, TilePage::envelopeView },
    { 17, Kind::envelope, 2, TilePage::envelopeView },
    { 18, Kind::envelope, 3, TilePage::envelopeView },
    { 19, Kind::envelope, 0, TilePage::envelopeView },
};
} // namespace

void Tembra3AudioProcessorEditor::setupModuleVisuals()
{
    auto& mod = tabPageControls.modulation;
    // Tab pages in order: SYNTH, MODULATION, ROUTING, CHARACTER, FX, PERFORMANCE, ARP / SEQ.
    const auto pageOf = [&](TilePage page) -> std::pair<juce::Component*, juce::Component*>
    {
        const auto onPage = [&](size_t i) {
            return std::pair<juce::Component*, juce::Component*> { &tabPages[i], &pageBackgrounds[i] };
        };
        switch (page)
        {
        case TilePage::synth:
            return onPage(0);
        case TilePage::lfoView:
            return { &mod.lfoView, &pageBackgrounds[1] };
        case TilePage::envelopeView:
            return { &mod.envelopeView, &pageBackgrounds[1] };
        case TilePage::routing:
            return onPage(2);
        case TilePage::character:
            return onPage(3);
        case TilePage::performance:
            return onPage(5);
        case TilePage::arpSeq:
            return onPage(6);
        }
        return onPage(0);
    };

    // One worker draws the curves' frames of every LFO tile.
    int lfoTileCount = 0;
    for (const auto& row : tileSlots)
        lfoTileCount += row.kind == Kind::lfo ? 1 : 0;
    const auto curvePainter = std::make_shared<tembra::ui::tiles::LfoCurvePainter>(lfoTileCount);

    for (const auto& row : tileSlots)
    {
        auto& owned = moduleVisuals[static_cast<size_t>(row.slot)];
        owned = std::make_unique<Tembra3ModuleVisual>(processor, row.kind, row.index);
        const auto [parent, background] = pageOf(row.page);
        parent->addAndMakeVisible(*owned);
        if (row.kind == Kind::lfo)
        {
            owned->setVisible((row.slot < 20) == (mod.lfoBank == 0));
            owned->shareCurvePainter(curvePainter);
            owned->makeCurveEditor = [this](int lfoNumber) -> std::unique_ptr<juce::Component> {
                return std::make_unique<Tembra3LfoCurveEditor>(processor.getParameterState(), lfoNumber);
            };
        }
        owned->toBack();
        background->toBack();
        tabPageControls.moduleTiles[static_cast<size_t>(row.slot)] = owned.get();
    }

    // The MODULATION background leaves the LFO wells' insides to the tiles,
    // which fill them opaquely at every paint (an animated tile repaints
    // inside its well 60 times a second).
    std::vector<Tembra3ModuleVisual*> lfoTiles;
    for (const auto& row : tileSlots)
        if (row.kind == Kind::lfo)
            lfoTiles.push_back(moduleVisuals[static_cast<size_t>(row.slot)].get());
    auto& modBackground = pageBackgrounds[1];
    modBackground.coveredAreas = [lfoTiles, &modBackground](std::vector<juce::Rectangle<float>>& areas) {
        const auto* common = modBackground.getParentComponent();
        for (auto* tile : lfoTiles)
        {
            auto area = tile->opaqueInterior();
            // Drawn only while it and its containers show, unfaded, and only
            // inside each container.
            const juce::Component* c = tile;
            for (; c != nullptr && c != common && !area.isEmpty(); c = c->getParentComponent())
            {
                if (!c->isVisible() || c->getAlpha() < 1.0f || c->isTransformed())
                    area = {};
                else
                    area = area.getIntersection(tile->getLocalArea(c, c->getLocalBounds().toFloat()));
            }
            if (c == common && !area.isEmpty())
                areas.push_back(modBackground.getLocalArea(tile, area));
        }
    };
}

void Tembra3AudioProcessorEditor::refreshModuleVisuals(const tembra::VisualTelemetry& telemetry, bool live)
{
    // Inside a tick the tiles read what only the state decides again after it changed.
    const auto* passes = tembra::ui::EditorPassMemo::find(*this);
    const std::uint64_t stateChanges = passes != nullptr && passes->inTimerTick ? passes->stateChanges() : 0;
    // Every feedback pass publishes a new effective frame (+1: 0 means unknown).
    const std::uint64_t frames = stateChanges != 0 ? static_cast<std::uint64_t>(passes->counts.feedbackPasses) + 1 : 0;
    for (auto& tile : moduleVisuals)
        if (tile != nullptr)
        {
            tile->setHeadlessRoot(headlessShowing ? this : nullptr);
            tile->refresh(telemetry, live, stateChanges, frames);
        }
    // The FX page's flow pop-over never animates (the OUTPUT page refreshes its own tile).
    if (auto* diagram = fxShell != nullptr ? fxShell->signalFlowDiagram() : nullptr)
    {
        diagram->setHeadlessRoot(headlessShowing ? this : nullptr);
        diagram->refresh(telemetry, false);
    }
    if (envelopeCards != nullptr)
    {
        envelopeCards->refreshActivity(telemetry, live);
        if (tembra::ui::showing(tabPageControls.modulation.envelopeView))
            envelopeCards->sync();
    }
}
