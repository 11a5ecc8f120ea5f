// When the Ruvoro Vovo's surface picture is rebuilt, and the rebuild: the
// wavetable mesh or the Vuzov Ozoz into the surface image, wide strokes into
// a quarter-size mist image that is softened into the glow the display
// draws under it. [message]
#include "ui/home/vector/VectorDisplayPainter.h"

#include "plugin/processor/PluginProcessor.h"
#include "ui/foundation/macframe/PaintPassImage.h"
#include "ui/home/HomePaintKit.h"
#include "ui/home/artwork/MistSoftening.h"
#include "ui/home/dreamwave/SurfaceMesh.h"
#include "ui/home/dreamwave/SurfaceTiers.h"

#include <algorithm>
#include <cmath>

namespace
{
// Band-limited table the surface reads: the one of at most 64 partials.
constexpr int surfaceTable = 6;
} // namespace

namespace tembra::ui::home
{
// Gathers everything but the banks, which stay null here and must be filled in by the caller
// before the inputs are compared or recorded.
SurfaceInputs VectorDisplayPainter::surfaceInputs(const Tembra3Dashboard& d, juce::Rectangle<int> G, int quality)
{
    SurfaceInputs in;
    const int scale = tembra::ui::dreamwave::surfaceScale(d.dreamWaveStyle, quality);
    // The floor of 2 pixels a side keeps the image valid when the graph has no size yet.
    in.imageSize = { std::max(2, scale * G.getWidth()), std::max(2, scale * G.getHeight()) };
    in.mist = tembra::ui::dreamwave::mistOn(d.vectorAtmosphere, quality);
    in.dreamStyle = d.dreamWaveStyle;
    in.sculptMode = paint::whole(d.displayValue("vectorSculptMode", 0.0f));
    in.sculptAmount = d.displayValue("vectorSculptAmount", 0.0f);
    in.sculptWeights = d.sculptWeights;
    const bool liveVoices = d.telemetryLive && d.telemetry.activeVoiceCount > 0;
    // With voices sounding the picture follows the telemetry position; otherwise it follows the
    // parameters, where a vectorX of 50 becomes 0.5.
    in.position = liveVoices ? juce::Point<float> { d.telemetry.vectorPosition[0], d.telemetry.vectorPosition[1] }
                             : juce::Point<float> { d.value("vectorX", 0.0f) / 100.0f, d.value("vectorY", 0.0f) / 100.0f };
    for (int i = 0; i < 4; ++i)
    {
        const auto slot = static_cast<size_t>(i);
        in.positions[slot] = d.oscillatorPosition(i);
        in.storedPositions[slot] = d.oscillatorBasePosition(i);
        in.wavetableIds[slot] = d.processor.getOscillatorWavetableId(i);
    }
    in.flow = tembra::ui::DreamWaveGeometry::flow(quality, d.animation.outputEnergy, d.animation.visualClock);
    in.quality = quality;
    in.sourcesChanged = d.sourcesChanged;
    return in;
}

// Returns true when the picture was rebuilt, false when the cached one still serves.
bool VectorDisplayPainter::updateSurface(Tembra3Dashboard& d, juce::Rectangle<int> G, int quality)
{
    auto in = surfaceInputs(d, G, quality);
    // The bare address is enough for the comparison. rebuildSurface fetches the owning pointers
    // again before it reads samples.
    for (int i = 0; i < 4; ++i)
        in.banks[static_cast<size_t>(i)] = d.processor.getOscillatorWavetableBank(i).get();
    if (decideSurfaceRebuild(d.surfaceCache, in, d.clock()) == SurfaceRebuild::keep)
        return false;
    d.rebuildSurface(G.getWidth(), G.getHeight());
    return true;
}
} // namespace tembra::ui::home

// Takes a fresh snapshot, draws the surface and the mist in one pass, then softens the mist. It
// reads lastQuality instead of taking a quality argument, so that value has to agree with the one
// updateSurface compared with.
void Tembra3Dashboard::rebuildSurface(int width, int height)
{
    using Painter = tembra::ui::home::VectorDisplayPainter;
    namespace dw = tembra::ui::dreamwave;
    const double started = juce::Time::getMillisecondCounterHiRes();
    auto& cache = surfaceCache;
    const int quality = lastQuality;
    auto in = Painter::surfaceInputs(*this, { 0, 0, width, height }, quality);
    // These shared pointers move into the cache snapshot and keep the banks alive for as long as
    // it refers to them.
    std::array<std::shared_ptr<const tembra::WavetableBank>, 4> banks;
    for (int i = 0; i < 4; ++i)
    {
        banks[static_cast<size_t>(i)] = processor.getOscillatorWavetableBank(i);
        in.banks[static_cast<size_t>(i)] = banks[static_cast<size_t>(i)].get();
    }
    // This has to come before the drawing, because the sampler below reads the banks and positions
    // from the cache, not from the local inputs.
    tembra::ui::home::recordSurfaceInputs(cache, in, banks, clock());

    const int w = std::max(width, 2), h = std::max(height, 2);
    const int scale = dw::surfaceScale(in.dreamStyle, quality);
    tembra::ui::macframe::reusePaintPassImage(cache.surfaceImage, in.imageSize.x, in.imageSize.y);
    juce::Graphics surface(cache.surfaceImage);
    // Drawing code works in graph units while the image holds scale times as many pixels.
    surface.addTransform(juce::AffineTransform::scale(static_cast<float>(scale)));

    // A graph of 400 by 200 gets a mist image of 100 by 50. With mist off, a 2 by 2 image still
    // gives the drawing code a context to paint into.
    const int mw = in.mist ? std::max(2, width / 4) : 2, mh = in.mist ? std::max(2, height / 4) : 2;
    juce::Image mistImage(juce::Image::ARGB, mw, mh, true, juce::SoftwareImageType());
    {
        // The enclosing block ends this context before softenMist reads the image.
        juce::Graphics mist(mistImage);
        // The scale is worked out per axis because the integer division by 4 can round width and
        // height differently.
        mist.addTransform(juce::AffineTransform::scale(static_cast<float>(mw) / static_cast<float>(w),
                                                       static_cast<float>(mh) / static_cast<float>(h)));
        if (in.dreamStyle)
            rebuildDreamWave(surface, mist, w, h, false);
        else
        {
            dw::SurfaceMeshInputs mesh;
            mesh.visualQuality = quality;
            mesh.mist = in.mist;
            mesh.vectorColour = [this](float x) { return vectorColour(x); };
            mesh.depthLineColour = palette.text;
            // A slot without a bank falls back to the factory one. The sample is read at the
            // recorded position and then sculpted, so the mesh shows the sculpted wave.
            mesh.oscillatorSample = [this, &cache](int i, float phase) {
                const auto slot = static_cast<size_t>(std::clamp(i, 0, 3));
                const auto& held = cache.surfaceBanks[slot];
                const auto& bank = held != nullptr ? *held : tembra::WavetableBank::factory();
                return sculptSample(sourcePreviewSample(i, bank, surfaceTable, phase, cache.surfacePositions[slot]), i);
            };
            dw::renderSurfaceMesh(surface, mist, w, h, mesh);
        }
    }
    // Both styles read the preview waves, so either rebuild has taken their change.
    sourcesChanged = false;
    // An empty image replaces the old glow when mist is off, so no earlier one lingers in the
    // cache.
    cache.softMistImage = in.mist ? tembra::ui::artwork::softenMist(mistImage) : juce::Image();

    ++cache.surfaceBuildCount;
    // Time accumulates over all builds; divided by surfaceBuildCount it gives the mean cost.
    cache.surfaceBuildMs += juce::Time::getMillisecondCounterHiRes() - started;
}
