// Atmosphere painters of the HOME page's Ruvoro Vovo display: free functions
// that turn time, energy, band levels, an onset impulse and the output scope
// into light. They keep no state; placement comes from golden-ratio steps and
// fixed integer hashes, so the same arguments always give the same picture.
// Off-screen images (mist buffer, prism atlas) belong to the caller.
#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <cstdint>

namespace tembra::ui::artwork
{
// Atmosphere bits of "uiVectorAtmosphere".
enum class AtmosphereBit : int
{
    mist = 1,
    halos = 2,
    trail = 4
};

constexpr bool hasBit(int atmosphereBits, AtmosphereBit bit)
{
    return (atmosphereBits & static_cast<int>(bit)) != 0;
}

// The soft MIST layer of the low, mid and high bands, drawn at a quarter of
// the area's size into `image` (resized as needed) and stretched over it.
void mist(juce::Graphics& g, juce::Rectangle<int> area, juce::Image& image, const std::array<float, 3>& bands, float time, float energy,
          bool enabled);

// The quarter-size buffer of a mist layer: each side a quarter of the area's,
// 2 when below 3; kept when it has that size, cleared either way.
void prepareMistBuffer(juce::Image& image, juce::Rectangle<int> area);

// Strokes the path, first with a three-layer glow when `halos` is set.
void luminousStroke(juce::Graphics& g, const juce::Path& path, juce::Colour colour, float width, bool halos);

// Sparks rising through the area (none below energy 0.01 or quality 1).
int sparkCount(int visualQuality, float energy);
void sparks(juce::Graphics& g, juce::Rectangle<float> area, juce::Colour colour, float time, float energy, int seed, bool halos,
            int visualQuality);

// The organ colours of the low, mid and high bands: cyan, magenta, orange.
juce::Colour organColour(int band);

// Cyan at x <= 0.2, magenta at 0.5, orange at x >= 0.8, at the given saturation.
juce::Colour organRamp(float x, float saturation);

// How much of mist particle j shows at a density: phases at or above the
// density stay hidden, so a higher density lights more particles.
float mistParticleVisibility(int particle, float density);

// The Spectral mist picture; `mistImage` is the caller's quarter-size buffer.
void spectralMist(juce::Graphics& g, juce::Rectangle<int> area, juce::Image& mistImage, const std::array<float, 3>& bands,
                  const std::array<float, 128>& scope, float time, float energy, float impulse, float texture, float brightness,
                  int visualQuality, int atmosphereBits);

// Prism Rain: falling glyph columns blitted from the caller's atlas, built on
// the first call that finds it invalid.
inline constexpr std::array<int, 20> prismGlyphMasks { 55, 301, 316, 86, 270, 153, 83, 174, 118, 344,
                                                       357, 404, 79, 378, 394, 163, 92, 333, 412, 234 };
inline constexpr int prismCellWidth = 8, prismCellHeight = 11, prismLevels = 12;
int prismPitch(int visualQuality);
bool prismFlashColumn(int column, float impulse);
void buildPrismAtlas(juce::Image& atlas);
void prismRain(juce::Graphics& g, juce::Rectangle<int> area, juce::Image& atlas, const std::array<float, 3>& bands, float time,
               float energy, float impulse, bool halos, int visualQuality);
} // namespace tembra::ui::artwork
