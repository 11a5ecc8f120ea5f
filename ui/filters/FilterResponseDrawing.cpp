// Tembra3FilterCircuitPanel::drawResponse: the filter's magnitude response
// from 20 Hz to 20 kHz as it plays now (scenes and modulation included), one
// trace per channel.
#include "ui/filters/FilterResponseDrawing.h"

#include "plugin/processor/PluginProcessor.h"
#include "ui/filters/FilterResponseOverrides.h"
#include "ui/filters/Tembra3FilterCircuitPanel.h"
#include "ui/foundation/ControlValueText.h"
#include "ui/foundation/I18n.h"
#include "ui/foundation/ModuleTrace.h"
#include "ui/foundation/Typography.h"

#include <cmath>

namespace tembra::ui
{
// Spreads the two channels evenly around the cutoff on a logarithmic scale; the spread is the full
// distance between them, so each moves by half. 1000 Hz with 12 semitones gives k = 2^0.5, about
// 707 Hz left and 1414 Hz right. A negative spread swaps the sides. A zero or non-finite spread
// returns the cutoff as given, without the range clamp.
ResponseChannels responseChannels(double cutoffHz, double spreadSemitones) noexcept
{
    ResponseChannels channels;
    channels.cutoffHz = { cutoffHz, cutoffHz };
    if (!std::isfinite(spreadSemitones) || spreadSemitones == 0.0)
        return channels;
    const double w = std::clamp(spreadSemitones, -24.0, 24.0);
    const double k = std::exp2(w / 24.0);
    channels.cutoffHz = { std::clamp(cutoffHz / k, 10.0, 20000.0), std::clamp(cutoffHz * k, 10.0, 20000.0) };
    // Compared after clamping, because both channels can end at the same limit: 50000 Hz with 12
    // semitones gives 20000 Hz twice, which needs only one trace.
    channels.split = channels.cutoffHz[0] != channels.cutoffHz[1];
    return channels;
}
} // namespace tembra::ui

namespace
{
using tembra::FilterMode;

// The channel's curve mapped into the plot.
juce::Path responsePath(const tembra::ui::FilterResponseCurve& curve, juce::Rectangle<float> plot)
{
    // Point coordinates are fractions of the plot and y already counts from the top, so scaling
    // and offsetting is enough, with no flip.
    juce::Path path;
    const auto& first = curve.points.front();
    path.startNewSubPath(plot.getX() + first.x * plot.getWidth(), plot.getY() + first.y * plot.getHeight());
    for (std::size_t i = 1; i < curve.points.size(); ++i)
        path.lineTo(plot.getX() + curve.points[i].x * plot.getWidth(), plot.getY() + curve.points[i].y * plot.getHeight());
    return path;
}

void label(juce::Graphics& g, const char* english, juce::Colour colour, int x, int y, int w, int h)
{
    g.setColour(colour);
    tembra::ui::i18n::drawFittedText(g, english, { x, y, w, h }, juce::Justification::centredLeft, 1, 0.72f);
}
} // namespace

// Collects what the picture needs before any drawing: the preview state, the displayed cutoff and
// resonance, and the cutoff of each channel.
tembra::ui::ResponsePicturePlan Tembra3FilterCircuitPanel::responsePlan(int member) const
{
    using namespace tembra::ui;
    const auto& c = columns[sanitisedSlot(member)];
    const int filter = base + static_cast<int>(sanitisedSlot(member));
    const auto P = prefix(member);
    ResponsePicturePlan plan;
    auto& s = plan.state;
    s = readFilterPreviewState(filter, EffectiveValueReader { processor, *this });
    if (on(P + "FeedbackDrive"))
    {
        // Bypass outlasts the feedback drive; any other mode is drawn as low-pass.
        s.model = 20;
        if (s.mode != FilterMode::bypass)
            s.mode = FilterMode::lowPass;
    }
    plan.bypass = s.mode == FilterMode::bypass;
    plan.cutoffHz = displayedParameterValue(c.common[static_cast<std::size_t>(CommonDial::cutoff)].knob);
    // The dial shows percent, while the sampler expects 0..1.
    plan.resonance = displayedParameterValue(c.common[static_cast<std::size_t>(CommonDial::resonance)].knob) * 0.01;

    // Model 5 and vector kernel 10 ignore the stereo spread unless a manual reference of at least
    // 20 Hz is set or the feedback drive is on. Bypass never spreads, so it always yields a single
    // trace.
    const bool spreadApplies = on(P + "StereoEnabled") && !plan.bypass
                               && (raw(P + "ManualReferenceHz") >= 20.0f || s.feedbackDrive
                                   || (s.model != 5 && s.vectorKernel != 10));
    const double spread = spreadApplies
                              ? displayedParameterValue(c.common[static_cast<std::size_t>(CommonDial::spread)].knob)
                              : 0.0;
    plan.channels = responseChannels(plan.cutoffHz, spread);
    return plan;
}

void Tembra3FilterCircuitPanel::drawResponse(juce::Graphics& g, int member, const Tembra3Palette& palette,
                                             juce::Colour colour) const
{
    using namespace tembra::ui;
    const auto area = columns[sanitisedSlot(member)].graphBounds.toFloat();
    const float X = area.getX(), Y = area.getY(), W = area.getWidth(), H = area.getHeight();
    g.setColour(palette.well);
    g.fillRoundedRectangle(area, 4.0f);
    // The margins leave room for the captions above and below the plot. A panel too small for
    // them, such as one 18 pixels wide, shows only its background.
    const float PW = juce::jmax(W - 20.0f, 0.0f), PH = juce::jmax(H - 30.0f, 0.0f);
    if (PW <= 0.0f || PH <= 0.0f)
        return;
    const juce::Rectangle<float> plot { X + 10.0f, Y + 15.0f, PW, PH };

    const auto plan = responsePlan(member);
    const auto& c = columns[sanitisedSlot(member)];
    const auto P = prefix(member);

    g.setColour(palette.grid.withAlpha(0.45f));
    // The height of 0 dB on the curve's scale: (48 - 0) / 102 = 8 / 17 from the top. It has to
    // follow filterResponseY if that range changes.
    const float zeroDb = static_cast<float>(juce::roundToInt(plot.getY() + PH * 8.0f / 17.0f));
    g.drawHorizontalLine(juce::roundToInt(zeroDb), plot.getX(), plot.getRight());
    // The axis covers three decades, so the thirds fall at about 200 Hz and 2 kHz.
    for (const float fraction : { 0.3333f, 0.6667f })
        g.drawVerticalLine(juce::roundToInt(plot.getX() + PW * fraction), plot.getY(), plot.getBottom());

    // The floor keeps the ratio in the logarithm below finite and matches the lowest channel
    // cutoff.
    const double cref = juce::jmax(plan.cutoffHz, 10.0);
    const int traces = plan.channels.split ? 2 : 1;
    const juce::Colour rightColour = palette.roleColour(static_cast<int>(sanitisedSlot(member)) + 1);
    for (int channel = 0; channel < traces; ++channel)
    {
        const double channelHz = plan.channels.cutoffHz[static_cast<std::size_t>(channel)];
        // Distance of this channel from the unspread cutoff, in octaves: a 12 semitone spread
        // gives -0.5 and +0.5, unless a channel was clamped.
        const float octave = plan.channels.split ? static_cast<float>(std::log2(channelHz / cref)) : 0.0f;
        FilterResponseInputs inputs;
        inputs.cutoffHz = channelHz;
        inputs.resonance = plan.resonance;
        inputs.state = plan.state;
        // Vector formants follow the spread through their vowel position, an eighth of the range
        // per octave: 0.5 at +0.5 octave becomes 0.5625. The limit holds it within 0..1.
        if (inputs.state.vectorKernel == 10)
            inputs.state.vowelPosition = juce::jlimit(0.0f, 1.0f, inputs.state.vowelPosition + 0.125f * octave);
        inputs.vowelA = filterpreview::wholeOf(raw(P + "VowelA"));
        inputs.vowelB = filterpreview::wholeOf(raw(P + "VowelB"));
        inputs.vowelMorph = displayedParameterValue(c.vowelMorph.knob) * 0.01;
        // Twelve semitones per octave, so +0.5 octave adds 6 and the formants shift as far as the
        // cutoff does.
        inputs.formantShift = displayedParameterValue(c.formantShift.knob) + 12.0 * octave;
        const auto curve = sampleResponse(processor, P, inputs, octave);
        const auto traceColour = plan.bypass ? palette.textMuted : channel == 0 ? colour : rightColour;
        module::trace(g, responsePath(curve, plot), traceColour, 1.4f);
    }

    g.setFont(style::font(9.0f));
    const int x = static_cast<int>(X), y = static_cast<int>(Y), w = static_cast<int>(W), h = static_cast<int>(H);
    label(g, "20 Hz", palette.textMuted, x + 8, y + h - 14, 80, 12);
    label(g, "20 kHz", palette.textMuted, x + w - 58, y + h - 14, 50, 12);
    label(g, "SCHEMATIC", palette.textMuted, x + 8, y + 2, w - 66, 12);
    if (!plan.bypass)
    {
        // A single trace stands for both channels, hence "L = R"; with two, each letter takes the
        // colour of its trace.
        label(g, traces == 2 ? "L" : "L = R", colour, x + w - 50, y + 2, 40, 12);
        if (traces == 2)
            label(g, "R", rightColour, x + w - 31, y + 2, 21, 12);
    }
}
