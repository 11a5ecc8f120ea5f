// Response views, second share: frequency-domain envelope, tuned resonance,
// Tap Field, convolution levels, Tone Filter, all-pass and comb notches,
// chorus voices and modulation cycles.
#include "ui/fx/pictures/FxResponseCurves.h"
#include "ui/fx/pictures/FxResponseViewKit.h"
#include "ui/foundation/I18n.h"

#include <cmath>

namespace tembra::ui::fxpicture
{
namespace
{
constexpr float twoPi = juce::MathConstants<float>::twoPi;
constexpr float pi = juce::MathConstants<float>::pi;

// A vertical gradient from `top` at the first point to `bottom` at the second.
juce::ColourGradient vertical(juce::Colour top, juce::Point<float> a, juce::Colour bottom, juce::Point<float> b)
{
    return juce::ColourGradient(top, a, bottom, b, false);
}
} // namespace

// Draws 76 bars whose lengths follow two bell curves centred at u 0.26 and 0.62. The shift
// multiplies both centres: p(4) at 24 doubles them to 0.52 and 1.24, so the second peak leaves the
// right edge.
void paintSpectralView(View& view)
{
    view.title = "SPECTRAL ENVELOPE";
    view.footer = "FREEZE  /  BLUR  /  FORMANT POSITION";
    const float blur = view.p(2) / 100.0f;
    const float tilt = view.p(3) / 24.0f;
    const float shift = std::pow(2.0f, view.p(4) / 24.0f);
    const float w1 = 0.07f + 0.12f * blur, w2 = 0.09f + 0.15f * blur;
    // Freezing puts the ripple back to its phase at time 0; it does not hold the phase it had when
    // freeze was switched on.
    const float time = view.p(1) > 0.5f ? 0.0f : view.time();
    for (int j = 0; j < 76; ++j)
    {
        const float u = (static_cast<float>(j) + 0.5f) / 76.0f;
        const float g1 = std::exp(-juce::square((u - 0.26f * shift) / w1));
        const float g2 = std::exp(-juce::square((u - 0.62f * shift) / w2));
        // Neighbouring bars are 3.7 rad apart, so their lengths look uneven rather than wavy. The
        // ripple scales a bar by 0.2 to 1 at blur 0 and drops out at blur 1.
        const float sh = std::sin(3.7f * static_cast<float>(j) + time);
        const float a = juce::jlimit(0.0f, 0.9f,
                                     finiteOr0((1.0f + tilt * (2.0f * u - 1.0f)) * (0.75f * g1 + 0.6f * g2)
                                               * ((1.0f - blur) * (0.6f + 0.4f * sh) + blur)));
        view.line(u, 0.98f, u, 0.98f - a, view.accentInk.withAlpha(0.4f + 0.5f * a), 2.3f);
    }
}

// Draws one tall line per voice with fainter overtones beside it. The first voice sits on p(4) and
// the others add their offset to it, so p(4) moves the whole chord.
void paintResonanceView(View& view)
{
    view.title = "TUNED RESONANCE / FOUR VOICES";
    view.footer = "NOTE  /  DECAY  /  RHYTHMIC PLACEMENT";
    const float height = 0.3f + 0.5f * view.p(2) / 98.0f;
    const std::array<float, 4> offsets { 0.0f, view.p(5), view.p(6), view.p(7) };
    // Each pair is a distance along u and a divisor of the height. The distance is 0.11 *
    // log2(divisor), so 3 gives 0.1743, and both values must come from the same number.
    constexpr std::array<std::pair<float, float>, 5> overtones { { { 0.11f, 2.0f },
                                                                   { 0.17434587f, 3.0f },
                                                                   { 0.22f, 4.0f },
                                                                   { 0.25541207f, 5.0f },
                                                                   { 0.2843459f, 6.0f } } };
    for (std::size_t k = 0; k < offsets.size(); ++k)
    {
        // Values from 12 to 120 span the width, so 60 lands at 48 / 108 = 0.444. The clamp keeps a
        // voice beyond either end visible at the border.
        const float u = juce::jlimit(0.03f, 0.97f, (view.p(4) + offsets[k] - 12.0f) / 108.0f);
        view.line(u, 0.95f, u, 0.95f - height, (k % 2) == 0 ? view.accentInk : view.companionInk, 2.0f);
        // Overtones past the right edge are left out rather than clamped, so they do not pile up
        // there.
        for (const auto& [d, divisor] : overtones)
            if (u + d < 1.0f)
                view.line(u + d, 0.95f, u + d, 0.95f - height / divisor, view.accentInk.withAlpha(0.3f), 1.0f);
    }
}

// Draws a left and a right stem for each tap over a decay curve. Stems and curve are both placed
// in milliseconds over span, so a change to pre-delay or scale must reach both to keep them
// aligned.
void paintTapFieldView(View& view)
{
    const auto& light = view.state.light;
    const float energy = fxLightEnergy(light);
    // Limiting the value before rounding keeps the conversion to int in range; then the count is
    // held to 1..64.
    const int n = juce::jlimit(1, 64, static_cast<int>(std::lround(juce::jlimit(-1.0e6f, 1.0e6f, view.p(7)))));
    const float length = tapFieldLengthMs(view.state);
    const float feedback = view.p(2) / 100.0f;
    const float sp = 0.005f * view.p(5);
    const float preDelay = view.p(10);
    // The axis holds the latest tap of the wider side plus 16 % of room: length 500, sp 0.1 and
    // pre-delay 20 give 570 * 1.16 = 661 ms.
    const float span = std::max((length * (1.0f + std::abs(sp)) + preDelay) * 1.16f, 100.0f);
    const float swell = 0.001f * view.p(11);
    // On this logarithmic scale 250 maps to 0 and 20000 to 1, as log2(80) is 6.3219. Zero or less
    // has no finite logarithm and reads as 0.
    const float tone = juce::jlimit(0.0f, 1.0f, finiteOr0(std::log2(view.p(3) / 250.0f) / 6.321928f));
    const auto leftInk = view.accentInk.interpolatedWith(fxLightInk(view.palette.accent), 0.52f * tone);
    const auto rightInk = view.companionInk.interpolatedWith(fxLightInk(view.palette.roleAccent1), 0.46f * tone);

    view.title = "TAP FIELD / DENSITY + ENVELOPE";
    view.footer = tembra::ui::i18n::format("%1 TAPS", { juce::String(n) }) + "  /  " + juce::String(juce::roundToInt(length))
                  + " ms  /  SPACING  /  TAPER  /  SWELL";

    view.curve(
        [&](float u) {
            const float t = u * span;
            if (t < preDelay)
                return 0.91f;
            const float tau = 0.001f * (t - preDelay);
            // The time constant is a quarter of the swell, floored at 1 ms. A swell of 1 ms or
            // less starts at full height.
            const float rise = swell <= 0.001f ? 0.52f : 0.52f * (1.0f - std::exp(-tau / std::max(0.25f * swell, 0.001f)));
            return 0.91f - rise * std::exp(-tau / (0.035f + 0.00042f * length + 0.32f * feedback));
        },
        leftInk.withAlpha(juce::jlimit(0.0f, 1.0f, 0.28f + 0.33f * energy)), 1.1f);
    view.line(0.0f, 0.91f, 1.0f, 0.91f, leftInk.withAlpha(0.26f), 1.0f);

    const float time = view.time();
    const float mix = std::sqrt(std::max(finiteOr0(light.mix), 0.0f));
    const float flare = finiteOr0(light.flare), flareAge = finiteOr0(light.flareAge);
    // At p(12) = 100 this swings between 0 and 1. The glow takes it whole, while lift costs the
    // stems at most 27 %.
    const float chop = 1.0f - 0.005f * view.p(12) * (1.0f + std::sin(twoPi * view.p(13) * time));
    const float lift = 0.73f + 0.27f * chop;
    const float glowWidth = 0.11f + 0.002f * view.p(4);
    const float baseWidth = 1.8f + 0.023f * view.p(4);
    // The largest value the taper's exponential reaches, at q 0 or 1. Dividing by it holds the
    // tallest base height at 0.52 for either sign of p(9).
    const float taperNorm = std::exp(0.0175f * std::abs(view.p(9)));
    const float stereo = view.p(14) / 100.0f;
    // p(8) = 50 gives an exponent of 2, moving the tap at q 0.5 to 0.25; negative values crowd the
    // taps towards the end instead.
    const float bend = std::pow(2.0f, 0.02f * view.p(8));
    const float baseV = 0.91f;

    for (int g = 0; g < n; ++g)
    {
        // A lone tap sits at the full length, and the test avoids dividing by n - 1 = 0.
        const float q = n < 2 ? 1.0f : static_cast<float>(g) / static_cast<float>(n - 1);
        float pos = std::pow(q, bend);
        // Mode 1 snaps to sixteenths of the length, 0.4 becoming 0.375, so several taps can share
        // one place.
        if (view.state.mode == 1)
            pos = std::round(pos * 16.0f) / 16.0f;
        const float hb = 0.52f * std::exp((q - 0.5f) * (-0.035f * view.p(9))) / taperNorm;
        const float so = stereo * std::sin(2.3999631f * static_cast<float>(g));
        for (int side = 0; side < 2; ++side)
        {
            const float sigma = side == 0 ? -1.0f : 1.0f;
            const auto ink = side == 0 ? leftInk : rightInk;
            const float tm = pos * length * (1.0f + sigma * sp) + preDelay;
            float lv = 0.0f;
            if (light.quality >= 1)
            {
                // Seconds since the flash passed this tap, negative while it is still on its way.
                // Flash age 0.30 and a tap at 250 ms give 0.05; with a glow width of 0.11, prox is
                // then 0.55.
                const float a = flareAge - 0.001f * tm;
                const float prox = std::max(1.0f - std::abs(a) / glowWidth, 0.0f);
                const float tail = a > 0.0f ? feedback * 0.38f * std::exp(-a / (0.75f * feedback + 0.13f)) : 0.0f;
                lv = juce::jlimit(0.0f, 1.0f, finiteOr0(chop * mix * (prox + tail) * flare));
            }
            // The push by sigma keeps the two stems apart when the spacing is 0.
            const float u = juce::jlimit(0.006f, 0.994f, finiteOr0(tm / span + 0.0025f * sigma));
            const float top = std::max(baseV - ((hb * (1.0f + 0.26f * sigma * so) + 0.18f) * lift + 0.13f * lv), 0.045f);
            // std::max passes a NaN first argument through, so the height still needs finiteOr0
            // here.
            const auto apex = view.at(u, finiteOr0(top));
            const auto foot = view.at(u, baseV);
            const float reach = 2.4f * energy + 3.5f * lv + baseWidth;

            juce::Path triangle;
            triangle.addTriangle(apex, { foot.x - reach, foot.y }, { foot.x + reach, foot.y });
            view.g.setGradientFill(vertical(ink.withAlpha(juce::jlimit(0.0f, 1.0f, 0.16f + 0.3f * lv)), apex, ink.withAlpha(0.0f), foot));
            view.g.fillPath(triangle);

            const auto highlight = ink.interpolatedWith(juce::Colours::white, 0.22f + 0.48f * lv);
            view.g.setGradientFill(vertical(highlight.withAlpha(juce::jlimit(0.0f, 1.0f, 0.66f + 0.34f * lv)), apex,
                                            ink.withAlpha(juce::jlimit(0.0f, 1.0f, 0.09f + 0.32f * energy)), foot));
            view.g.drawLine(juce::Line<float>(apex, foot), 1.05f + 1.1f * lv);

            // Quality 1 flares only taps whose index divides by three; quality 0 leaves lv at 0
            // and draws none.
            if (lv > 0.23f && ((g % 3) == 0 || light.quality > 1))
            {
                fxFlare(view.g, apex, 4.5f + 11.0f * lv, ink, 0.36f + 0.44f * lv);
                fxFlare(view.g, foot.translated(0.0f, 3.0f), 3.0f + 8.0f * lv, ink, 0.31f * lv);
                if (lv > 0.48f && light.quality > 1)
                {
                    view.g.setGradientFill(juce::ColourGradient(highlight.withAlpha(0.7f), apex, highlight.withAlpha(0.0f),
                                                                apex.translated(3.5f + 10.0f * lv, 0.0f), true));
                    view.g.drawLine(apex.x - 10.0f, apex.y, apex.x + 10.0f, apex.y, 1.0f);
                }
            }
            // From 36 taps up, only glowing ones get a dot, which keeps the tips from merging into
            // a band.
            if (n < 36 || lv > 0.25f)
            {
                const float r = 0.8f + 1.45f * lv;
                view.g.setColour(highlight.withAlpha(juce::jlimit(0.0f, 1.0f, 0.7f + 0.3f * lv)));
                view.g.fillEllipse(juce::Rectangle<float>(2.0f * r, 2.0f * r).withCentre(apex));
            }
        }
    }
}

void paintConvolutionView(View& view)
{
    view.title = "CONVOLUTION / SIGNAL";
    view.footer = "INPUT  /  OUTPUT";
    const auto& light = view.state.light;
    for (int bar = 0; bar < 2; ++bar)
    {
        const float v = bar == 0 ? 0.34f : 0.68f;
        const auto ink = bar == 0 ? view.accentInk : view.companionInk;
        const float level = juce::jlimit(0.0f, 1.0f, finiteOr0(bar == 0 ? light.input : light.output));
        view.line(0.04f, v, 0.96f, v, ink.withAlpha(0.16f), 1.0f);
        // A level up to 0.001 shows the bare track, without a flare resting at its start.
        if (level > 0.001f)
        {
            const float end = 0.04f + 0.92f * level;
            view.line(0.04f, v, end, v, ink.withAlpha(0.9f), 2.0f);
            fxFlare(view.g, view.at(end, v), 4.0f + 8.0f * level, ink, 0.6f);
        }
    }
}

void paintToneFilterView(View& view)
{
    const double cutoff = toneFilterCutoff(view.p(1));
    // The limit applies to the curve only; the footer prints p(2) rounded but not clamped.
    const double resonance = juce::jlimit(0.0f, 1.0f, view.p(2) / 100.0f);
    const int mode = view.state.mode;
    view.title = "TONE FILTER / RESPONSE";
    view.footer = juce::String(juce::roundToInt(cutoff)) + " Hz   /   "
                  + tembra::ui::i18n::format("RES %1 %", { juce::String(juce::roundToInt(view.p(2))) })
                  + (mode == 6 ? "   /   C4 REFERENCE" : "");
    view.curve(
        [&](float u) {
            // The axis is logarithmic over three decades: u 0.5 is 632 Hz and u 1 is 20 kHz.
            const double f = 20.0 * std::pow(1000.0, static_cast<double>(u));
            return toneFilterHeight(toneFilterMagnitude(mode, f, cutoff, resonance));
        },
        view.accentInk, 1.6f);
}

// Adds one bump per notch to a base line and sweeps them together with a single sine. For vortrix,
// rate and depth come from its named values and the rest is fixed, so the numbered parameters do
// not change its picture.
void paintAllPassView(View& view)
{
    const auto type = static_cast<FxKind>(view.state.type);
    const bool vortrix = type == FxKind::vortrix;
    view.title = type == FxKind::comb ? "COMB / THROUGH-ZERO SWEEP" : "ALL-PASS NOTCHES / SWEEP";
    view.footer = "FREQUENCY  /  DEPTH  /  FEEDBACK";
    const float rate = vortrix ? 0.25f + 0.01f * view.state.named.vortrixTwist : view.p(1);
    const float depth = vortrix ? 0.01f * view.state.named.vortrixCoupling
                        : type == FxKind::sweep ? view.p(2) / 100.0f
                                                : view.p(2) / 20.0f;
    // The floor of 0.01 keeps the sweep creeping at rate 0.
    const float phi = std::max(rate, 0.01f) * view.time();
    constexpr std::array<int, 5> phaserNotches { 1, 2, 4, 6, 8 };
    const int notches = vortrix ? 6
                        : type == FxKind::comb ? 9
                                               : phaserNotches[static_cast<std::size_t>(juce::jlimit(0, 4, view.state.mode))];
    const float feedback = vortrix ? 0.3f : view.p(4) / 100.0f;
    // Feedback of either sign makes the bumps taller and narrower: 0 gives height 0.3 and width
    // 0.04, 1 gives 0.5 and 0.02.
    const float peak = 0.3f + 0.2f * std::abs(feedback);
    const float width = 0.02f + 0.02f * (1.0f - std::abs(feedback));
    const auto centreOf = [&](int k) {
        // Depth 0 stops the sweep and squeezes the centres towards the middle: the first of four
        // sits at 0.2 * 0.7 + 0.15 = 0.29, against 0.2 plus the swing at depth 1.
        return 0.09f * depth * std::sin(phi) + static_cast<float>(k + 1) / static_cast<float>(notches + 1) * (0.7f + 0.3f * depth)
               + 0.15f * (1.0f - depth);
    };
    view.curve(
        [&](float u) {
            float v = 0.2f;
            for (int k = 0; k < notches; ++k)
                v += peak * std::exp(-juce::square((u - centreOf(k)) / width));
            return v;
        },
        view.accentInk, 1.6f);
    // These markers use the even spacing without swing or squeeze, so they stay still while the
    // curve moves. At depth 0 they shrink to a tick.
    const float halfWidth = 0.08f * depth;
    for (int k = 0; k < notches; ++k)
    {
        const float u = static_cast<float>(k + 1) / static_cast<float>(notches + 1);
        view.line(u - halfWidth, 0.9f, u + halfWidth, 0.9f, view.companionInk.withAlpha(0.65f), 1.5f);
        for (float tick : { u - halfWidth, u + halfWidth })
            view.line(tick, 0.86f, tick, 0.94f, view.companionInk.withAlpha(0.45f), 1.0f);
    }
}

void paintChorusView(View& view)
{
    view.title = "VOICE DELAYS / STEREO MOTION";
    view.footer = "RATE  /  DEPTH  /  VOICE SEPARATION";
    const float depth = view.p(2) / 20.0f;
    const float phi = std::max(view.p(1), 0.01f) * view.time();
    // The cast truncates, so 3.9 gives 3 voices. The inner clamp keeps it in range, and the
    // minimum of 2 keeps the phase division away from 0.
    const int voices = juce::jlimit(2, 6, static_cast<int>(juce::jlimit(-8.0f, 8.0f, view.p(6))));
    for (int k = 0; k < voices; ++k)
    {
        const float offset = twoPi * static_cast<float>(k) / static_cast<float>(voices);
        // Depth 0 still leaves a wave of 0.08, so the voices remain distinguishable.
        view.curve([&](float u) { return 0.5f + (0.08f + 0.3f * depth) * std::sin(twoPi * u + phi + offset); },
                   (k % 2) == 0 ? view.accentInk.withAlpha(0.6f) : view.companionInk.withAlpha(0.4f), 1.3f);
    }
}

void paintMotionView(View& view)
{
    view.title = "MODULATION / CYCLE";
    view.footer = "RATE  /  DEPTH  /  STEREO PHASE";
    const float depth = view.p(2) / 100.0f;
    const float phi = std::max(view.p(1), 0.01f) * view.time();
    // Degrees to radians: at 0 the two curves coincide, and at 180 they mirror each other about
    // 0.5.
    const float stereo = view.p(6) * pi / 180.0f;
    view.curve([&](float u) { return 0.5f + 0.4f * depth * std::sin(2.0f * twoPi * u + phi); }, view.accentInk, 1.7f);
    view.curve([&](float u) { return 0.5f + 0.4f * depth * std::sin(2.0f * twoPi * u + phi + stereo); },
               view.companionInk.withAlpha(0.4f), 1.3f);
}
} // namespace tembra::ui::fxpicture
