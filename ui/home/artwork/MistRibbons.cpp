// The Spectral mist: soft blobs and ribbons in a quarter-size buffer, bright
// ribbons along a field shaped by the bands and the output scope, and
// particles drifting along it.
#include "ui/home/artwork/Artwork.h"

#include <algorithm>
#include <cmath>

namespace tembra::ui::artwork
{
namespace
{
constexpr float pi = 3.14159265f;
constexpr float twoPi = 6.2831855f;

// These are initialised at start-up from a function defined further down. That works because
// organColour builds its table inside itself on the first call.
const juce::Colour cyan = organColour(0);
const juce::Colour magenta = organColour(1);
const juce::Colour orange = organColour(2);

float fraction(float v)
{
    // Floor rather than truncation, so negative values wrap upwards too: -0.25 gives 0.75.
    return v - std::floor(v);
}

// The ribbon field every layer follows.
struct Field
{
    // The plot box in target coordinates, with the margins already taken off.
    float x0, width, height, centreY;
    float amplitude, frequency, k1, k2;
    // peak is a divisor in at() and must stay above zero; spectralMist starts it at 0.001.
    float time, energy, peak;
    // A reference, so a Field must not outlive the caller's scope array.
    const std::array<float, 128>& scope;

    juce::Point<float> at(float u, float bend, float offset) const
    {
        // Envelope that is zero at both ends. The max is needed because sin(pi * u) can land just
        // below zero at u = 1, and a fractional power of a negative number is NaN. The exponent
        // fattens the shoulders: 0.5 becomes about 0.64.
        const float e = std::pow(std::max(std::sin(pi * u), 0.0f), 0.65f);
        const float position = u * 127.0f;
        // Stopping at 126 keeps index + 1 inside the array. At u = 1 the position is 127, so the
        // interpolation weight is 1 and the result is exactly the last sample.
        const int index = std::clamp(static_cast<int>(position), 0, 126);
        const float s = (scope[static_cast<std::size_t>(index)]
                         + (scope[static_cast<std::size_t>(index + 1)] - scope[static_cast<std::size_t>(index)]) * (position - static_cast<float>(index)))
                        / peak;
        const float angle = twoPi * u;
        const float x = x0 + width * (0.025f + 0.95f * u + 0.014f * e * std::sin(2.0f * bend + 0.6f * time));
        // All the vertical movement is scaled by e, so ribbons of any bend and offset meet on
        // centreY at the two ends.
        const float y = centreY
                        + height * e
                              * (k1 * bend
                                 + amplitude
                                       * (k2 * std::sin(0.67f * time + frequency * angle + 1.7f * bend)
                                          + 0.14f * std::sin(0.8f * bend + 0.86f * angle - 0.51f * time)
                                          + 0.03f * std::sin(offset + 3.1f * angle - 0.38f * time))
                                 + 0.023f * energy * s + 0.018f * offset);
        return { x, y };
    }
};

juce::Path ribbon(const Field& field, float u0, float u1, int points, float bend, float offset, juce::Point<float> origin, float scale)
{
    juce::Path path;
    for (int k = 0; k < points; ++k)
    {
        // Needs at least two points, because of the division by points - 1. Both ends are
        // included: with 65 points from 0 to 1, k = 32 gives 0.5.
        const float u = u0 + (u1 - u0) * static_cast<float>(k) / static_cast<float>(points - 1);
        const auto p = (field.at(u, bend, offset) - origin) * scale;
        if (k == 0)
            path.startNewSubPath(p);
        else
            path.lineTo(p);
    }
    return path;
}

juce::PathStrokeType roundStroke(float width)
{
    return { width, juce::PathStrokeType::curved, juce::PathStrokeType::rounded };
}

// Paints 24 blobs and then 7 or 14 wide ribbons into the small buffer, and stretches the result
// over the area. It samples the same field as the sharp ribbons, so the haze follows them.
void drawMistLayer(juce::Graphics& g, juce::Rectangle<int> area, juce::Image& buffer, const Field& field, float density, float saturation,
                   float impulse, int quality)
{
    prepareMistBuffer(buffer, area);
    const int w = buffer.getWidth(), h = buffer.getHeight();

    const auto origin = area.getPosition().toFloat();
    const float energy = field.energy, time = field.time;
    {
        juce::Graphics m(buffer);
        for (int j = 0; j < 24; ++j)
        {
            const auto fj = static_cast<float>(j);
            const float u = 0.06f + 0.88f * fj / 23.0f;
            const float bend = 0.8f * std::sin(0.19f * time + 7.137f * fj);
            // Moves the field point into the buffer: relative to the area's corner, then a quarter
            // of the size to match prepareMistBuffer.
            const auto centre = (field.at(u, bend, std::sin(2.17f * fj)) - origin) * 0.25f;
            // Measured in buffer height, not width. At full density the largest blob, in the
            // middle, has a radius of 0.295 of it.
            const float radius = (0.14f + 0.1f * density + 0.055f * (0.6f + 0.4f * std::sin(1.93f * fj + 0.8f * time)))
                                 * static_cast<float>(h) * (0.7f + 0.3f * std::sin(pi * u));
            const float alpha = energy * (0.065f + 0.12f * density + 0.08f * impulse);
            const auto colour = organRamp(u, saturation);
            juce::ColourGradient blob(colour.withAlpha(alpha), centre, juce::Colours::transparentBlack, centre.translated(radius, 0.0f), true);
            blob.addColour(0.35, colour.withAlpha(alpha * 0.55f));
            blob.addColour(0.75, colour.withAlpha(alpha * 0.12f));
            m.setGradientFill(blob);
            m.fillEllipse(centre.x - radius, centre.y - radius, 2.0f * radius, 2.0f * radius);
        }
        const int ribbons = quality < 2 ? 7 : 14;
        juce::ColourGradient across(cyan.withSaturation(saturation).withAlpha(energy * 0.025f), 0.0f, 0.0f,
                                    orange.withSaturation(saturation).withAlpha(energy * 0.025f), static_cast<float>(w), 0.0f, false);
        across.addColour(0.5, magenta.withSaturation(saturation).withAlpha(energy * (0.08f + 0.055f * density)));
        m.setGradientFill(across);
        for (int r = 0; r < ribbons; ++r)
        {
            const auto fr = static_cast<float>(r);
            // Steps of 2.39996 radians, the golden angle, spread the bends without a visible
            // repeat. The offset both shifts a ribbon down and changes the phase of its smallest
            // wave.
            m.strokePath(ribbon(field, 0.0f, 1.0f, 65, 1.2f * std::sin(2.39996f * fr), 0.21f * fr, origin, 0.25f),
                         roundStroke(3.0f + 5.0f * density));
        }
    }
    g.setImageResamplingQuality(juce::Graphics::mediumResamplingQuality);
    g.drawImage(buffer, area.toFloat());
}
} // namespace

juce::Colour organColour(int band)
{
    static const std::array<juce::Colour, 3> colours { juce::Colour::fromHSV(0.54f, 0.82f, 1.0f, 1.0f), juce::Colour::fromHSV(0.84f, 0.82f, 1.0f, 1.0f),
                                                       juce::Colour::fromHSV(0.10f, 0.82f, 1.0f, 1.0f) };
    return colours[static_cast<std::size_t>(std::clamp(band, 0, 2))];
}

float mistParticleVisibility(int particle, float density)
{
    // Particle 1 has phase 0.618: it is hidden up to that density, about 0.66 visible at 0.7 and
    // full from 0.743. The factor 8 makes each fade-in 0.125 of density long.
    const float phase = std::fmod(0.618034f * static_cast<float>(particle), 0.999f);
    return std::clamp((density - phase) * 8.0f, 0.0f, 1.0f);
}

juce::Colour organRamp(float x, float saturation)
{
    // Runs from 0 to 2, with 1 at magenta: x = 0.35 gives 0.5, halfway from cyan, and x = 0.65
    // gives 1.5, halfway to orange.
    const float t = std::clamp((x - 0.2f) / 0.3f, 0.0f, 2.0f);
    const auto colour = t < 1.0f ? cyan.interpolatedWith(magenta, t) : magenta.interpolatedWith(orange, t - 1.0f);
    // Set after the mixing, since blending two hues can grey the colour.
    return colour.withSaturation(saturation);
}

void spectralMist(juce::Graphics& g, juce::Rectangle<int> area, juce::Image& mistImage, const std::array<float, 3>& bands,
                  const std::array<float, 128>& scope, float time, float energy, float impulse, float texture, float brightness,
                  int visualQuality, int atmosphereBits)
{
    if (energy < 0.003f || visualQuality <= 0)
        return;
    const float saturation = std::clamp(0.38f + 0.5f * energy + 0.12f * brightness, 0.0f, 1.0f);
    // The three weights add up to 1, so for brightness and texture within 0 to 1 the density does
    // not exceed the energy. Energy 0.8 with both at 0.5 gives 0.8 * 0.75 = 0.6.
    const float density = std::clamp(energy * (0.5f + 0.32f * brightness + 0.18f * texture), 0.0f, 1.0f);
    // The floor avoids a division by zero on a silent scope. Dividing by the peak leaves only the
    // waveform's shape; its size on screen follows energy.
    float peak = 0.001f;
    for (float s : scope)
        peak = std::max(peak, std::abs(s));
    const bool halos = visualQuality >= 2 && hasBit(atmosphereBits, AtmosphereBit::halos);
    const bool trail = hasBit(atmosphereBits, AtmosphereBit::trail);

    // Margins of 16 at each side and 32 above and below. An area smaller than that collapses to
    // zero instead of turning the field inside out.
    const float wm = std::max(static_cast<float>(area.getWidth()) - 32.0f, 0.0f);
    const float hm = std::max(static_cast<float>(area.getHeight()) - 64.0f, 0.0f);
    // Aggregate initialisation: the order must match the members of Field. The low band feeds the
    // amplitude and the mid band the frequency.
    const Field field { static_cast<float>(area.getX()) + 16.0f,
                        wm,
                        hm,
                        static_cast<float>(area.getY()) + 32.0f + hm / 2.0f,
                        0.58f + 0.46f * bands[0],
                        0.65f + 2.4f * texture + 0.5f * bands[1],
                        0.105f + 0.07f * energy,
                        0.028f + 0.035f * texture,
                        time,
                        energy,
                        peak,
                        scope };

    if (hasBit(atmosphereBits, AtmosphereBit::mist))
        drawMistLayer(g, area, mistImage, field, density, saturation, impulse, visualQuality);

    const int ribbons = visualQuality < 2 ? 12 : 24;
    for (int r = 0; r < ribbons; ++r)
    {
        const auto fr = static_cast<float>(r);
        const float bend = (1.0f + 0.25f * density) * std::sin(2.39996f * fr);
        // The start wanders between 0.04 and 0.16 and the end between 0.84 and 0.96, so they
        // cannot cross.
        const float u0 = 0.04f + 0.12f * (0.5f + 0.5f * std::sin(0.15f * time + 1.73f * fr));
        const float u1 = 0.96f - 0.12f * (0.5f + 0.5f * std::cos(0.18f * time + 2.11f * fr));
        // A shimmer from 0 to 1 that sets both the alpha and the stroke width, and runs faster
        // with more texture.
        const float f = 0.5f + 0.5f * std::sin(1.71f * fr + (texture + 0.6f) * time);
        const float alpha = energy * (0.025f + f * (0.07f + 0.12f * impulse));
        juce::ColourGradient gradient;
        // Spans the whole field rather than this ribbon, so a given x has the same hue on every
        // ribbon.
        gradient.point1 = { field.x0, 0.0f };
        gradient.point2 = { field.x0 + wm, 0.0f };
        gradient.isRadial = false;
        const std::array<std::pair<float, float>, 5> stops { { { 0.0f, 0.05f * alpha },
                                                               { 0.23f, alpha },
                                                               { 0.55f, alpha * (1.0f + impulse) },
                                                               { 0.8f, 0.8f * alpha },
                                                               { 1.0f, 0.05f * alpha } } };
        for (const auto& [position, a] : stops)
            gradient.addColour(position, organRamp(position, saturation).withAlpha(std::min(a, 1.0f)));
        const auto path = ribbon(field, u0, u1, 81, bend, 0.21f * fr, {}, 1.0f);
        g.setGradientFill(gradient);
        if (halos && r % 4 == 0)
        {
            // Dims the gradient for the wide glow stroke only; setting the gradient again below
            // restores full opacity for the core.
            g.setOpacity(0.2f);
            g.strokePath(path, roundStroke(7.0f + 5.0f * energy));
            g.setGradientFill(gradient);
        }
        g.strokePath(path, roundStroke(0.6f + 0.8f * f));
    }

    const int particles = visualQuality < 2 ? 70 : 200;
    for (int j = 0; j < particles; ++j)
    {
        const auto fj = static_cast<float>(j);
        // The same formula as in mistParticleVisibility. Here the phase also sets the starting
        // place, the speed and the size of the particle.
        const float phase = std::fmod(0.618034f * fj, 0.999f);
        const float visible = mistParticleVisibility(j, density);
        if (visible < 0.002f)
            continue;
        // Higher phases drift faster. The wrap from right to left goes unseen because alpha falls
        // to zero with su at both ends.
        const float u = fraction(phase + (0.035f + 0.1f * texture + 0.035f * phase) * time);
        const float bend = 1.8f * std::sin(12.137f * fj);
        const float offset = std::cos(3.11f * fj);
        const auto p = field.at(u, bend, offset);
        // Cubing turns the sine into short flashes: the midpoint 0.5 drops to 0.125.
        const float pulse = std::pow(0.5f + 0.5f * std::sin(1.7f * fj + (1.0f + 4.0f * texture) * time), 3.0f);
        const float su = std::sin(pi * u);
        const float alpha = (0.25f + 0.75f * (0.4f + 0.6f * pulse)) * energy * visible * su * su;
        const auto c = organRamp(u, saturation).interpolatedWith(juce::Colours::white, 0.4f + 0.35f * impulse);
        const float rho = 0.45f + 0.75f * phase + 0.55f * impulse;
        if (halos && j % 3 == 0)
        {
            const float glow = 4.0f + 5.0f * impulse;
            g.setGradientFill(juce::ColourGradient(c.withAlpha(0.3f * alpha), p, juce::Colours::transparentBlack, p.translated(glow, 0.0f), true));
            g.fillEllipse(p.x - glow, p.y - glow, 2.0f * glow, 2.0f * glow);
        }
        if (trail)
        {
            // Sampled a little earlier on the same curve, so the tail bends with the field. The
            // max stops it at the left end just after a wrap.
            const auto back = field.at(std::max(u - 0.008f - 0.012f * texture, 0.0f), bend, offset);
            g.setColour(c.withAlpha(0.3f * alpha));
            g.drawLine({ back, p }, 0.75f * rho);
        }
        g.setColour(c.withAlpha(std::min(alpha, 1.0f)));
        g.fillEllipse(p.x - rho, p.y - rho, 2.0f * rho, 2.0f * rho);
        // On a strong impulse every thirteenth particle gets a small cross, with arms from 2.5 to
        // 7 long as the impulse goes from 0.1 to 1.
        if (impulse > 0.1f && halos && j % 13 == 0)
        {
            const float half = 2.0f + 5.0f * impulse;
            g.setColour(c.withAlpha(0.5f * impulse * alpha));
            g.drawLine(p.x - half, p.y, p.x + half, p.y, 0.65f);
            g.drawLine(p.x, p.y - half, p.x, p.y + half, 0.65f);
        }
    }
}
} // namespace tembra::ui::artwork
