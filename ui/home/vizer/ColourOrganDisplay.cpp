// VIZER as the dashboard feeds it: the mode from the VIZER combo, the
// measured output from the telemetry copy and the page's animation values,
// the dashboard's mist buffer, prism atlas and Live Wave Terrain picture,
// the latter drawn by the ridge renderer from the terrain bands. [message]
#include "ui/home/Tembra3Dashboard.h"

#include "plugin/processor/PluginProcessor.h"
#include "ui/home/dreamwave/DreamWaveRenderer.h"
#include "ui/home/vizer/ColourOrgan.h"
#include "ui/shell/VisualTick.h"

void Tembra3Dashboard::drawColourOrgan(juce::Graphics& g, juce::Rectangle<int> area)
{
    namespace vizer = tembra::ui::vizer;
    const auto& a = animation;
    vizer::ColourOrganInputs in;
    in.modeId = vizerModeBox.getSelectedId();
    in.modeText = vizerModeBox.getText();
    in.visualQuality = lastQuality;
    in.energy = a.visualDrive;
    in.clock = a.drivePhase;
    in.prismClock = a.prismPhase;
    in.atmosphereBits = vectorAtmosphere;
    in.bands = a.organLevels;
    in.peaks = a.organPeaks;
    in.onsetImpulse = a.visualPulse;
    in.texture = a.organTexture[0];
    in.brightness = a.organTexture[1];
    in.telemetryLive = telemetryLive;
    in.scope = telemetry.scope;
    in.outputPeak = telemetry.outputPeak;
    in.scopeHistory = a.scopeHistory;
    in.scopePeaks = a.scopeHistoryPeaks;
    in.scopeHistoryNext = a.scopeHistoryIndex;
    in.background = palette.well;
    in.textSecondary = palette.textSecondary;

    // The ridge picture also follows the quality (its row count) and the
    // colours: a change of either replaces it at once.
    const LiveTerrainLook look { lastQuality, static_cast<int>(skinId), dreamWaveStyle };
    if (!(look == liveTerrainLook))
    {
        liveTerrainLook = look;
        liveTerrainImage = {};
    }

    vizer::LiveTerrainRedraw redraw;
    redraw.nowMs = clock();
    redraw.refreshHz = tembra::ui::visualRefreshHz(*this, stateTree(), lastQuality);
    redraw.draw = [this](juce::Graphics& picture, int width, int height) {
        tembra::ui::dreamwave::DreamWaveInputs ridge;
        ridge.visualQuality = lastQuality;
        ridge.terrainDriven = true;
        ridge.defaultSkin = static_cast<int>(skinId) == 0;
        ridge.bands = terrainBands.levels();
        ridge.vectorColour = [this](float p) { return vectorColour(p); };
        tembra::ui::dreamwave::renderDreamWave(picture, picture, width, height, ridge, liveTerrainGeometry);
        ++liveTerrainBuildCount;
    };
    vizer::renderColourOrgan(g, area, in, { mistImage, prismAtlas, liveTerrainImage, lastLiveTerrainBuild, terrainDirty },
                             redraw);
}
