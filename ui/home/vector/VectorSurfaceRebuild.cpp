// When the Ruvoro Vovo's surface picture is rebuilt: the current inputs of
// the caching rule and the rebuild itself. The picture is a clear image at
// the graph size times the image scale; the Surface and Vuzov Ozoz
// renderers draw into it once they exist. [message]
#include "ui/home/vector/VectorDisplayPainter.h"

#include "plugin/processor/PluginProcessor.h"
#include "ui/home/HomePaintKit.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr int mistBit = 1;
} // namespace

namespace tembra::ui::home
{
SurfaceInputs VectorDisplayPainter::surfaceInputs(const Tembra3Dashboard& d, juce::Rectangle<int> G, int quality)
{
    SurfaceInputs in;
    const int scale = d.dreamWaveStyle ? 1 : (quality <= 2 ? 2 : 1);
    in.imageSize = { scale * G.getWidth(), scale * G.getHeight() };
    in.mist = (d.vectorAtmosphere & mistBit) != 0 && quality > 0;
    in.dreamStyle = d.dreamWaveStyle;
    in.sculptMode = paint::whole(d.displayValue("vectorSculptMode", 0.0f));
    in.sculptAmount = d.displayValue("vectorSculptAmount", 0.0f);
    in.sculptWeights = d.sculptWeights;
    const bool liveVoices = d.telemetryLive && d.telemetry.activeVoiceCount > 0;
    in.position = liveVoices ? juce::Point<float> { d.telemetry.vectorPosition[0], d.telemetry.vectorPosition[1] }
                             : juce::Point<float> { d.value("vectorX", 0.0f) / 100.0f, d.value("vectorY", 0.0f) / 100.0f };
    for (int i = 0; i < 4; ++i)
    {
        const auto slot = static_cast<size_t>(i);
        in.positions[slot] = d.oscillatorPosition(i);
        in.storedPositions[slot] = d.oscillatorBasePosition(i);
        in.wavetableIds[slot] = d.processor.getOscillatorWavetableId(i);
    }
    in.flow = quality >= 1 ? d.animation.outputEnergy * static_cast<float>(std::sin(3.0 * d.animation.visualClock)) : 0.0f;
    in.quality = quality;
    in.sourcesChanged = d.sourcesChanged;
    return in;
}

void VectorDisplayPainter::updateSurface(Tembra3Dashboard& d, juce::Rectangle<int> G, int quality)
{
    std::array<std::shared_ptr<const WavetableBank>, 4> banks;
    auto in = surfaceInputs(d, G, quality);
    for (int i = 0; i < 4; ++i)
    {
        banks[static_cast<size_t>(i)] = d.processor.getOscillatorWavetableBank(i);
        in.banks[static_cast<size_t>(i)] = banks[static_cast<size_t>(i)].get();
    }
    auto& cache = d.surfaceCache;
    const double now = d.clock();
    if (decideSurfaceRebuild(cache, in, now) == SurfaceRebuild::keep)
        return;

    const double started = juce::Time::getMillisecondCounterHiRes();
    auto& image = cache.surfaceImage;
    const int w = std::max(in.imageSize.x, 1), h = std::max(in.imageSize.y, 1);
    if (!image.isValid() || image.getWidth() != w || image.getHeight() != h)
        image = juce::Image(juce::Image::ARGB, w, h, true);
    else
        image.clear(image.getBounds());
    recordSurfaceInputs(cache, in, banks, now);
    if (in.dreamStyle)
        cache.lastDreamFlow = in.flow;
    ++cache.surfaceBuildCount;
    cache.surfaceBuildMs += juce::Time::getMillisecondCounterHiRes() - started;
    d.sourcesChanged = false;
}
} // namespace tembra::ui::home
