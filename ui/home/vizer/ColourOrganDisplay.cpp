// VIZER as the dashboard feeds it: the mode from the VIZER combo, the
// measured output from the telemetry copy and the page's animation values,
// the dashboard's mist buffer, prism atlas and Live Wave Terrain picture,
// the latter drawn by rebuildDreamWave in its terrain form. [message]
#include "ui/home/Tembra3Dashboard.h"

#include "plugin/processor/PluginProcessor.h"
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
        rebuildDreamWave(picture, picture, width, height, true);
        ++liveTerrainBuildCount;
    };
    vizer::renderColourOrgan(g, area, in, { mistBuffer, prismAtlas, liveTerrainImage, lastLiveTerrainBuild, terrainDirty },
                             redraw);
}
