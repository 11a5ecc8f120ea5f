// Response views, first share: Shimmer, transfer, Character Delay, dynamics,
// pitch, stereo image, Lo-Fi and grain windows.
#include "ui/foundation/ModuleTrace.h"
#include "ui/fx/pictures/FxResponseCurves.h"
#include "ui/fx/pictures/FxResponseViewKit.h"

#include <cmath>

namespace tembra::ui::fxpicture
{
namespace
{
constexpr float twoPi = juce::MathConstants<float>::twoPi;
constexpr float pi = juce::MathConstants<float>::pi;

const juce::String separator = "  /  ";
} // namespace

// Two traces share one envelope: the companion trace shows its height, the accent trace a mix of
// unshifted and shifted sines under it. The sine part stays within 0.23 to 0.67 while the envelope
// is scaled by 0.7, so the accent trace never rises above the companion one.
void paintShimmerView(View& view)
{
    const auto& named = view.state.named;
    const bool hold = view.p(7) > 0.5f;
    const float pitch = view.p(10);
    const float shiftMix = juce::jlimit(0.0f, 1.0f, view.p(11) / 100.0f);
    const float s = view.p(12) / 100.0f;
    const float rate = std::max(view.p(13), 0.01f);
    // Maps -90..0 onto 0..1, so -45 gives 0.5.
    const float thr = juce::jlimit(0.0f, 1.0f, (view.p(14) + 90.0f) / 90.0f);
    // The logarithm squeezes a wide range of times into a share of the plot width: P15 at 100
    // gives ln(101) / 18, about 0.26. Negative input counts as 0, which keeps the logarithm
    // defined, and the lower limits on attack, release and decay keep the envelope's divisors
    // above zero.
    const float att = juce::jlimit(0.015f, 0.5f, std::log(1.0f + std::max(view.p(15), 0.0f)) / 18.0f);
    const float rel = juce::jlimit(0.025f, 0.6f, 0.0625f * std::log(1.0f + std::max(view.p(16), 0.0f)));
    const float dec = juce::jlimit(0.15f, 1.0f, view.p(1) / 15.0f);
    const float duck = juce::jlimit(0.0f, 1.0f, view.p(9) / 100.0f);
    const bool gate = named.shimmerGate > 0.5f, tails = named.shimmerTails > 0.5f, cascade = named.shimmerCascade > 0.5f;

    view.title = cascade ? "SHIMMER / FEEDBACK CASCADE" : "SHIMMER / PITCH + GATE";
    view.footer = "SHIFT " + juce::String(pitch, 1) + " st" + separator + (s < 0.0f ? "S&H" : "TRIANGLE")
                  + (cascade ? "  /  PITCH IN FEEDBACK" : "  /  PITCH ON INPUT") + (gate ? "  /  GATE ON" : "  /  GATE OFF")
                  + (tails ? "  /  BYPASS TAILS ON" : "  /  BYPASS TAILS OFF") + (hold ? "  /  HOLD 150 ms" : "");

    // Without the gate the level starts at 1, stays there to u = 0.35 and then decays; a decay of
    // 0.5 leaves about 0.37 at u = 0.85. With the gate it rises from 0, falls with the release
    // time instead, and is scaled down to as little as half as the threshold goes up. Hold removes
    // the fall in both cases.
    const auto envelope = [&](float u) {
        const float a = gate ? 1.0f - std::exp(-u / std::max(att, 0.01f)) : 1.0f;
        const float d = hold ? 1.0f : std::exp(-std::max(u - 0.35f, 0.0f) / (gate ? rel : dec));
        const float g = gate ? 1.0f - 0.5f * thr : 1.0f;
        return a * d * g;
    };
    // Full ducking starts at 0.45 on the left edge and is back to about 0.99 on the right.
    const auto ducking = [duck](float u) { return 1.0f - 0.55f * duck * std::exp(-4.0f * u); };

    if (gate)
        view.line(0.0f, 0.9f - 0.7f * thr, 1.0f, 0.9f - 0.7f * thr, view.companionInk.withAlpha(0.25f), 1.0f);
    view.curve([&](float u) { return 0.9f - 0.7f * envelope(u) * ducking(u); }, view.companionInk.withAlpha(0.65f), 1.4f);

    // Hold stops the motion by fixing the phase at 0.
    const float phase = hold ? 0.0f : 0.1f * rate * view.time();
    // An octave up (12) gives 2, so the shifted sine runs 10 cycles where the unshifted one runs
    // 5.
    const float shiftRatio = std::pow(2.0f, pitch / 12.0f);
    view.curve(
        [&](float u) {
            const float a = 2.0f * u * rate + phase;
            // The sign of s picks the shape and its size the depth. For negative s the floor keeps
            // the sine's argument constant over each quarter unit of a, giving steps that look
            // random but repeat on every paint. Otherwise a fraction of 0 gives -1 and 0.5 gives
            // 1, a triangle. An s of -0.4 therefore makes steps of at most 0.1 radian.
            const float e = s < 0.0f ? std::sin(std::floor(4.0f * a) * 71.37f)
                                     : 1.0f - 4.0f * std::abs(signedFraction(a + 1000.0f) - 0.5f);
            const float h = view.p(2) / 100.0f + 0.25f * std::abs(s) * e;
            const float r = hold ? signedFraction(4.0f * u) : u;
            const float o = std::sin(twoPi * 5.0f * r + h);
            const float q = std::sin(twoPi * 5.0f * r * shiftRatio + h);
            const float l = 0.45f + 0.22f * ((1.0f - shiftMix) * o + shiftMix * q);
            return 0.9f - l * ducking(u) * envelope(u);
        },
        view.accentInk, 1.7f);
}

void paintTransferView(View& view)
{
    const auto& state = view.state;
    const auto type = static_cast<FxKind>(state.type);
    const bool fuzz = type == FxKind::fuzz;
    // The cast drops the fraction, so a stored 0.9 still counts as off. The circuit takes
    // precedence over the fold in the footer.
    const bool fold = fuzz && static_cast<int>(state.named.mathFold) != 0;
    const bool circuit = fuzz && static_cast<int>(state.named.driveCircuit) != 0;
    view.title = "TRANSFER / HARMONICS";
    view.footer = circuit ? "CHARACTERISTIC CIRCUIT / INPUT -1 TO +1 / OUTPUT -4 TO +4"
                  : fold  ? "MATHEMATICAL FOLD / INPUT -1 TO +1"
                          : "INPUT LEVEL  /  OUTPUT SHAPE";

    view.line(0.0f, 1.0f, 1.0f, 0.0f, view.palette.textSecondary.withAlpha(0.22f), 1.0f);
    // Input runs from -1 at the left to 1 at the right. Output 0 lies at half height and output 1
    // at v = 0.07; beyond about 1.16 either way, curve() holds the trace at the plot's edge.
    view.curve([&](float u) { return 0.5f - 0.43f * static_cast<float>(transferOutput(state, 2.0 * u - 1.0)); },
               view.accentInk, 1.8f);
    if (type == FxKind::glowmelt || (fuzz && !fold && !circuit))
    {
        // A larger k makes the ripple die out sooner: a pressure of 50 gives k = 3, leaving about
        // 5 percent at the right edge.
        const float k = fuzz ? 1.0f + 0.03f * view.p(4) : 1.0f + 0.04f * state.named.glowmeltPressure;
        view.curve([&](float u) { return 0.5f + 0.15f * std::sin(twoPi * 3.0f * u + view.time()) * std::exp(-u * k); },
                   view.companionInk.withAlpha(0.35f), 1.5f);
    }
}

// Draws taps first when the mode has them, then the main repeats over them, with all times divided
// by the layout's span to give u. Mode 8 has no branch of its own and is drawn as plain echoes.
// Regeneration above 0 takes over title and footer even in a tap mode, though the taps are still
// drawn.
void paintCharacterDelayView(View& view)
{
    const auto e = echoLayout(view.state);
    const int mode = view.state.mode;
    const bool taps = mode == 3 || mode == 9;
    const bool bloom = e.regen > 0.0f;
    view.title = bloom ? "FEEDBACK BLOOM" : mode == 3 ? "MULTI-TAP / REGENERATION" : mode == 9 ? "TAP CLOUD / REGENERATION" : "ECHOES / FEEDBACK";
    view.footer = bloom  ? "RISE  /  REGEN  /  SATURATING TAIL"
                  : taps ? "TIME  /  TAPS  /  CHARACTER  /  STEREO SPREAD"
                         : "TIME  /  REPEAT LEVEL  /  STEREO SPREAD";
    const float dotAlpha = 0.2f + 0.65f * std::min(view.p(3) / 20000.0f, 1.0f);
    const float character = view.p(4);

    if (taps)
    {
        // Limited before rounding so that the integer conversion stays in range.
        const int n = juce::jlimit(2, 8, static_cast<int>(std::lround(juce::jlimit(-1.0e6f, 1.0e6f, view.p(7)))));
        // More taps are drawn shorter: 4 taps reach 0.35.
        const float reach = 0.7f / std::sqrt(static_cast<float>(n));
        for (int j = 1; j <= n; ++j)
        {
            float q = static_cast<float>(j) / static_cast<float>(n);
            // Bends the even spacing while the last tap stays at the full time, since 1 to any
            // power is 1. Character 0 moves a tap at 0.5 to about 0.66, character 100 to about
            // 0.29.
            if (mode == 9)
                q = std::pow(q, 0.6f + 0.012f * character);
            for (int side = 0; side < 2; ++side)
            {
                const float u = (side == 0 ? e.left : e.right) * q / e.span;
                view.line(u, 0.95f, u, 0.95f - reach, side == 0 ? view.accentInk : view.companionInk, side == 0 ? 2.5f : 1.5f);
                if (mode == 9)
                    for (int d = 1; d <= 4; ++d)
                        view.dot(u + 0.00004f * static_cast<float>(d) * character, 0.95f - reach / static_cast<float>(d + 1),
                                 1.2f, view.accentInk.withAlpha(0.3f));
            }
        }
    }

    const float longest = std::max(e.left, e.right);
    // Four times this start level is 0.72, the height given to the first bloom repeat, so the
    // second one continues from it.
    float level = 0.18f;
    for (int k = 1; k <= e.repeats; ++k)
    {
        float height = bloom ? 0.72f : 0.8f;
        if (k >= 2)
        {
            // The weight w grows with the time elapsed and reaches 90 percent of regen once that
            // time equals rise. It moves the gain per repeat from feedback towards 1.18, and the
            // division below then holds the level back. With longest 50, rise 100, regen 1 and
            // feedback 0.5, repeat 2 has w = 0.9 and gain 1.112; the level goes from 0.18 to
            // 0.200, then to 0.175, drawn 0.70 high.
            const float w = e.regen * (1.0f - std::pow(0.1f, longest * static_cast<float>(k) / e.rise));
            level = level * (e.feedback + (1.18f - e.feedback) * w);
            level = level / (1.0f + 0.8f * w * level);
            // Without bloom the height follows feedback alone: at 0.5 the repeats stand 0.8, 0.4
            // and 0.2 high.
            height = bloom ? std::min(4.0f * level, 0.88f) : 0.8f * std::pow(e.feedback, static_cast<float>(k - 1));
        }
        const float uLeft = e.left * static_cast<float>(k) / e.span;
        const float uRight = e.right * static_cast<float>(k) / e.span;
        if (uLeft <= 1.0f)
        {
            view.line(uLeft, 0.95f, uLeft, 0.95f - height, view.accentInk, 2.5f);
            view.dot(uLeft, 0.95f - height, 1.5f, view.accentInk.withAlpha(dotAlpha));
        }
        if (uRight <= 1.0f)
        {
            // The right repeat is thinner, shorter and drawn after the left one, so both can be
            // seen when their times are equal.
            view.line(uRight, 0.95f, uRight, 0.95f - 0.85f * height, view.companionInk.withAlpha(0.55f), 1.5f);
            view.dot(uRight, 0.95f - 0.85f * height, 1.5f, view.accentInk.withAlpha(dotAlpha));
        }
        // Ends only when both sides have left the plot, as the shorter time may still have repeats
        // to show. With span 1000, left 300 and right 400, the right side is out at repeat 3 but
        // the loop goes on to 4.
        if (uLeft > 1.0f && uRight > 1.0f)
            break;
    }
    const float head = wrap(0.4f * view.time());
    view.line(head, 0.0f, head, 1.0f, view.accentInk.withAlpha(0.12f), 1.0f);
}

// Both axes run from -60 to 0 dB, so the diagonal marks output equal to input. An input of -30
// lies at u = 0.5, and output above 0 dB is held at the top edge by curve().
void paintDynamicsView(View& view)
{
    view.title = "DYNAMICS / TRANSFER";
    view.footer = "INPUT dB  /  OUTPUT dB";
    const auto d = dynamicsCurve(view.state);
    view.line(0.0f, 1.0f, 1.0f, 0.0f, view.palette.textSecondary.withAlpha(0.25f), 1.0f);
    view.curve([&](float u) { return 1.0f - (dynamicsOutputDb(view.state, d, 60.0f * u - 60.0f) + 60.0f) / 60.0f; },
               view.accentInk, 1.8f);
    // A threshold of -18 puts the mark at 0.7; values off the scale stay on the nearer edge.
    const float mark = juce::jlimit(0.0f, 1.0f, (d.threshold + 60.0f) / 60.0f);
    view.line(mark, 0.0f, mark, 1.0f, view.companionInk.withAlpha(0.35f), 1.0f);
}

void paintPitchView(View& view)
{
    const float ratio = std::pow(2.0f, view.p(1) / 12.0f);
    const int voices = juce::jlimit(1, 4, static_cast<int>(juce::jlimit(-8.0f, 8.0f, view.p(2))));
    const float detune = 0.001f * view.p(3);
    if (view.state.mode == 6)
    {
        view.title = "REVERSE PITCH / INDEPENDENT A + B";
        view.footer = "A " + juce::String(view.p(1), 1) + " st" + separator + "B "
                      + juce::String(view.state.named.pitchReverseB, 1) + " st" + separator + "REVERB";
    }
    else
    {
        view.title = "PITCH / VOICE INTERVALS";
        view.footer = "REFERENCE  /  SHIFTED VOICES";
    }
    const float time = view.time();
    view.curve([&](float u) { return 0.5f + 0.13f * std::sin(twoPi * 3.0f * u + time); },
               view.palette.textSecondary.withAlpha(0.3f), 1.5f);
    for (int z = 0; z < voices; ++z)
    {
        const float fz = static_cast<float>(z);
        // Spreads the voices evenly around the shifted pitch: 3 voices with P3 at 10 get 0.99, 1
        // and 1.01 times the ratio. A single voice has offset 0 and so ignores the detune.
        const float voiceRatio = ratio * (1.0f + (fz - static_cast<float>(voices - 1) / 2.0f) * detune);
        // The phase step of 0.35 per voice keeps the traces apart when the detune is 0.
        view.curve([&](float u) { return 0.5f + 0.31f * std::sin(twoPi * 3.0f * u * voiceRatio + time + 0.35f * fz); },
                   z == 0 ? view.accentInk : view.companionInk.withAlpha(0.22f), 1.4f);
    }
}

void paintStereoView(View& view)
{
    view.title = "STEREO IMAGE";
    view.footer = "MID  /  SIDE  /  BALANCE";
    // A width of 0 flattens the ellipses to a vertical line, and the limit of 2 keeps the half
    // width at 0.38.
    const float width = juce::jlimit(0.0f, 2.0f, view.p(1) / 100.0f);
    const float centre = 0.5f + 0.002f * view.p(3);
    view.line(0.5f, 0.0f, 0.5f, 1.0f, view.palette.textSecondary.withAlpha(0.25f), 1.0f);
    // One index runs through both arrays and the loop takes its end from scales, so their sizes
    // must match.
    constexpr std::array<float, 4> scales { 1.0f, 0.84f, 0.68f, 0.52f };
    constexpr std::array<float, 4> alphas { 0.7f, 0.57f, 0.44f, 0.31f };
    for (std::size_t e = 0; e < scales.size(); ++e)
    {
        juce::Path ellipse;
        // Point 180 falls on point 0 again, which closes the outline without a separate call.
        for (int l = 0; l <= 180; ++l)
        {
            const float theta = twoPi * static_cast<float>(l) / 180.0f;
            const auto point = view.at(centre + 0.19f * scales[e] * width * std::sin(theta), 0.5f + 0.43f * scales[e] * std::cos(theta));
            if (l == 0)
                ellipse.startNewSubPath(point);
            else
                ellipse.lineTo(point);
        }
        view.trace(ellipse, view.accentInk.withAlpha(alphas[e]), 1.4f);
    }
    const float theta = view.time();
    // Uses the radii of the first ellipse, whose scale is 1, so the dot travels along the
    // outermost outline.
    view.dot(centre + 0.19f * width * std::sin(theta), 0.5f + 0.43f * std::cos(theta), 3.0f, view.companionInk);
}

void paintLoFiView(View& view)
{
    view.title = "RESOLUTION / TAPE MOTION";
    view.footer = "REFERENCE  /  HELD AND QUANTIZED SHAPE";
    const float bits = view.p(1);
    // 8 bits give 128 levels per polarity. The formula also gives 2 at 2 bits, so the lower limit
    // joins without a jump; above 12 bits the count stays at 2048.
    const float levels = bits < 2.0f ? 2.0f : std::pow(2.0f, std::min(bits, 12.0f) - 1.0f);
    float steps = view.p(2) / 200.0f;
    steps = steps < 9.0f ? 8.0f : std::min(steps, 240.0f);
    const float wow = 0.001f * view.p(3);
    const float time = view.time();
    view.curve([](float u) { return 0.5f + 0.36f * std::sin(twoPi * 2.0f * u); }, view.palette.textSecondary.withAlpha(0.22f), 1.5f);

    const auto levelAt = [&](float u) {
        // Rounding to whole levels before dividing makes the steps: with 2 levels, a sine of 0.3
        // becomes 0.6, rounds to 1 and is drawn as 0.5.
        return 0.5f + 0.36f * std::round(levels * std::sin(twoPi * (2.0f * u + wow * std::sin(8.0f * u + time)))) / levels;
    };
    juce::Path stairs;
    float previous = levelAt(0.0f);
    stairs.startNewSubPath(view.at(0.0f, previous));
    // Rounded up so that the stairs reach the right edge when steps is fractional. With 10.5 the
    // last point lies at about u = 1.05, and the caller's clip cuts off the excess.
    const int last = static_cast<int>(std::ceil(steps));
    for (int i = 1; i <= last; ++i)
    {
        const float u = static_cast<float>(i) / steps;
        const float level = levelAt(u);
        // The order matters: first across at the old level, then up or down to the new one.
        // Swapped, each value would be shown one step early.
        stairs.lineTo(view.at(u, previous));
        stairs.lineTo(view.at(u, level));
        previous = level;
    }
    module::trace(view.g, stairs, view.accentInk, 1.6f);
    for (int j = 0; j < 20; ++j)
        view.dot(static_cast<float>(j) / 19.0f, 0.5f + 0.003f * view.p(4) * std::sin(41.0f * static_cast<float>(j) + time), 1.0f,
                 view.companionInk.withAlpha(0.25f));
}

void paintGranularView(View& view)
{
    view.title = "GRAIN WINDOWS / POSITION";
    view.footer = "SIZE  /  DENSITY  /  SPRAY  /  PLAYBACK";
    // The lower limit also keeps the window's division by half away from zero.
    const float half = juce::jlimit(0.02f, 0.45f, 0.0008f * view.p(1));
    const float count = std::min(0.12f * view.p(3) + 2.0f, 64.0f);
    const float spray = 0.0015f * view.p(4);
    const float offset = view.p(6) > 0.5f ? 0.0f : 0.1f * view.p(5) * view.time();
    const float whole = std::max(std::floor(count), 1.0f);
    // A fractional count rounds up: P3 at 10 gives 3.2, so grains 0 to 3 are drawn.
    for (int k = 0; static_cast<float>(k) < count; ++k)
    {
        const float fk = static_cast<float>(k);
        // Stepping by the golden ratio's fraction spreads the centres without clustering, however
        // many grains there are. The spray comes from a sine of the index, not a random number, so
        // a grain keeps its displacement from one paint to the next; grain 0 has none.
        const float centre = signedFraction(0.618034f * fk + offset + 2.0f) + spray * std::sin(71.0f * fk);
        const float weight = 0.65f + 0.35f * std::sin(17.0f * fk);
        view.curve(
            [&](float u) {
                const float d = u - centre;
                // A raised cosine: full height at the centre, and at a distance of half it meets
                // the 0.9 baseline without a jump.
                return std::abs(d) <= half ? 0.9f - 0.7f * (0.5f + 0.5f * std::cos(pi * d / half)) * weight : 0.9f;
            },
            view.accentInk.withAlpha(juce::jlimit(0.0f, 1.0f, 0.22f + 0.5f * fk / whole)), 1.2f);
    }
}
} // namespace tembra::ui::fxpicture
