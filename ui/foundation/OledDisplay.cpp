/*
 * Draws drifting smoke that moves faster as the meter level rises. advanceAnimation smooths the
 * level, moves the phase on and asks for a repaint; paint then draws the soft trails from a
 * half-size cached image and the core lines over them at full size.
 */
#include "ui/foundation/OledDisplay.h"

#include "ui/foundation/AmbientSmoke.h"
#include "ui/foundation/Tembra3LookAndFeel.h"

#include <cmath>

namespace
{
constexpr double smokeTimeOffset = 5.2; // starts the strands in a pleasing shape
}

Tembra3OledDisplay::Tembra3OledDisplay()
{
    setComponentID("chrome.oled");
    setInterceptsMouseClicks(false, false);
    setAccessible(false);
}

Tembra3OledDisplay::~Tembra3OledDisplay() = default;

void Tembra3OledDisplay::advanceAnimation(float louderMeterLevelDb, double elapsedSeconds, double nowSeconds)
{
    // Maps -60..0 dB to 0..1, so -30 dB gives 0.5; a level that is not finite, such as minus
    // infinity, counts as silence.
    const float target
        = std::isfinite(louderMeterLevelDb) ? juce::jlimit(0.0f, 1.0f, (louderMeterLevelDb + 60.0f) / 60.0f) : 0.0f;
    level += 0.12f * (target - level);
    // The limit keeps a long pause between calls from making the smoke jump. At level 0.5 a full
    // step of 0.1 s moves the phase by 0.1 x 2.5 = 0.25.
    const double step = std::isfinite(elapsedSeconds) ? juce::jlimit(0.0, 0.1, elapsedSeconds) : 0.0;
    phase += static_cast<float>(step * (1.0 + 3.0 * static_cast<double>(level)));
    lastUpdateTime = nowSeconds;
    repaint();
}

void Tembra3OledDisplay::paint(juce::Graphics& g)
{
    auto* lnf = dynamic_cast<Tembra3LookAndFeel*>(&getLookAndFeel());
    if (lnf == nullptr)
        return;
    using namespace tembra::ui;

    auto palette = lnf->getPalette();
    const auto smokeAccent = palette.roleAccent4;
    const auto smokeRoleAccent = palette.roleAccent7;
    // The palette is a local copy, so the swapped accents stay within this paint.
    palette.accent = smokeAccent;
    palette.roleAccent1 = smokeRoleAccent;
    const double time = static_cast<double>(phase) + smokeTimeOffset;

    const int halfWidth = juce::jmax(1, getWidth() / 2);
    const int halfHeight = juce::jmax(1, getHeight() / 2);
    const bool sized = cache.isValid() && cache.getWidth() == halfWidth && cache.getHeight() == halfHeight;
    // A repaint with the same size, phase, level and accents reuses the image.
    if (!sized || cachedPhase != phase || cachedLevel != level || cachedAccent != smokeAccent
        || cachedRoleAccent != smokeRoleAccent)
    {
        if (!sized)
        {
            cache = juce::Image(juce::Image::ARGB, halfWidth, halfHeight, true);
            cachedPhase = -1.0f;
        }
        // The image has alpha, so trails left from the last phase would show through the new ones.
        cache.clear(cache.getBounds());
        {
            juce::Graphics ig(cache);
            smoke::drawAmbient(ig, cache.getBounds().toFloat(), time, palette, smoke::Orientation::horizontal, 1,
                smoke::Layer::softTrails, level);
        }
        cachedPhase = phase;
        cachedLevel = level;
        cachedAccent = smokeAccent;
        cachedRoleAccent = smokeRoleAccent;
        ++renders;
    }

    const auto bounds = getLocalBounds().toFloat();
    g.drawImage(cache, bounds, juce::RectanglePlacement::stretchToFit, false);
    smoke::drawAmbient(g, bounds, time, palette, smoke::Orientation::horizontal, 2, smoke::Layer::coreLines, level);
}
