/*
 * Draws and edits a four-stage sample envelope for one oscillator. The constructor binds the mode
 * box and four dials to parameters and keeps the raw value pointers of the same parameters. A 10
 * Hz timer repaints the panel while it is showing, and paint() reads those pointers afresh and
 * passes them to contourFor(), so the curve follows automation as well as hand edits. contourFor()
 * uses no panel state and works only from its arguments.
 */
#include "ui/sources/Tembra3SampleContourPanel.h"

#include "plugin/processor/PluginProcessor.h"
#include "ui/foundation/PopOverHost.h"
#include "ui/sources/SamplePopOverKit.h"

#include <cmath>
#include "ui/foundation/ShowingCheck.h"

namespace kit = tembra::ui::sampleinspector;

namespace
{
// ln(10000): decay and release reach -80 dB after their time.
constexpr double fallToMinus80 = 9.210340371976184;
// These strings are also part of the parameter and component IDs, so changing one unbinds its
// dial. Their order sets the index into contourDials, contourValues and defaults, and index 2
// takes the percent unit.
const char* const stageNames[4] = { "Attack", "Decay", "Sustain", "Release" };
// Used only for drawing, in place of a parameter that does not exist.
constexpr float defaults[4] = { 0.0f, 0.0f, 100.0f, 500.0f };
} // namespace

Tembra3SampleContourPanel::Tembra3SampleContourPanel(Tembra3AudioProcessor& processor, int index)
    : state(processor.getParameterState())
    , oscillatorIndex(juce::jlimit(0, 3, index))
    , prefix(kit::prefixOf(oscillatorIndex) + "VectorSample")
{
    setComponentID("source.sampleContour");

    modeBox.setComponentID("source.sampleContour.mode");
    kit::fillCombo(modeBox, { "Instrument envelope", "Custom sample envelope" });
    addAndMakeVisible(modeBox);
    if (state.getParameter(prefix + "V88") != nullptr)
        modeAttachment = std::make_unique<tembra::ui::IdMappedComboAttachment>(state, prefix + "V88", modeBox);

    tembra::ui::inspector::configureCloseButton(closeButton, *this);

    for (int k = 0; k < 4; ++k)
    {
        auto& dial = contourDials[static_cast<std::size_t>(k)];
        const juce::String name(stageNames[k]);
        dial.setComponentID("source.sampleContour." + name);
        dial.bind(state, prefix + name + "V88", name.toUpperCase(), k == 2 ? "%" : "ms", oscillatorIndex);
        kit::styleDial(dial, 62);
        addAndMakeVisible(dial);
        // A hand edit makes the custom envelope audible; automation does not.
        dial.knob.onValueCallback = [this] { kit::writePlain(state, prefix + "V88", 1.0f); };
        // The pointer is null for an unknown ID, so reads go through raw(), which supplies a
        // fallback.
        contourValues[static_cast<std::size_t>(k)] = state.getRawParameterValue(prefix + name + "V88");
    }
    modeValue = state.getRawParameterValue(prefix + "V88");

    contourDials[1].setHelpText(
        "Exponential fall to -80 dB. SUSTAIN stops the fall earlier when its level is reached.");
    contourDials[3].setHelpText(
        "Fall to -80 dB after note release. The main amplifier envelope also controls the complete voice.");

    setSize(panelWidth, panelHeight);
    startTimerHz(10);
}

Tembra3SampleContourPanel::~Tembra3SampleContourPanel()
{
    // Stops repaints first, then releases the attachment while the box it refers to still exists.
    stopTimer();
    modeAttachment.reset();
}

float Tembra3SampleContourPanel::raw(const std::atomic<float>* value, float fallback) const
{
    return value == nullptr ? fallback : value->load();
}

bool Tembra3SampleContourPanel::customEnvelopeActive() const
{
    return raw(modeValue, 0.0f) >= 0.5f;
}

void Tembra3SampleContourPanel::timerCallback()
{
    if (tembra::ui::showing(*this))
        repaint();
}

// Simulates one held and released note. With attack 10, decay 1000, sustain 50 and release 500,
// the hold is 1.0 + 0.01 + 0.2 = 1.21 s and the span 1.71 s. The decay meets the 0.5 sustain about
// 0.075 s after the attack.
Tembra3SampleContourPanel::Contour Tembra3SampleContourPanel::contourFor(
    double attackMs, double decayMs, double sustainPercent, double releaseMs)
{
    const double a = attackMs * 0.001, d = decayMs * 0.001, r = releaseMs * 0.001, s = sustainPercent * 0.01;
    Contour c;
    // Decay counts for at most 4 s here, so a longer one is still falling when the drawn release
    // begins.
    c.holdSeconds = std::max(std::min(d, 4.0) + a + 0.2, 0.05);
    c.totalSeconds = c.holdSeconds + std::max(r, 0.05);
    for (int i = 0; i < curvePoints; ++i)
    {
        const double t = c.totalSeconds * i / (curvePoints - 1);
        // m is the time since release, or -1 while held. n is the note time, frozen at holdSeconds
        // after release, so the release starts from the level reached there.
        const double m = t >= c.holdSeconds ? t - c.holdSeconds : -1.0;
        const double n = std::max(t - std::max(m, 0.0), 0.0);
        double level;
        if (a > 0.0 && n < a)
            level = n / a;
        else if (d > 0.0)
            level = std::max(std::exp(-fallToMinus80 * (n - a) / d), s);
        else
            level = s;
        // The factor is 1 at m = 0, which avoids a step. Half way through the release it is 0.01,
        // and from m = r the level is exactly 0. A zero release cuts at once without dividing by
        // r.
        if (m >= 0.0)
            level = r > 0.0 && m < r ? level * std::exp(-fallToMinus80 * m / r) : 0.0;
        c.levels[static_cast<std::size_t>(i)] = static_cast<float>(juce::jlimit(0.0, 1.0, level));
    }
    return c;
}

void Tembra3SampleContourPanel::paint(juce::Graphics& g)
{
    const int w = getWidth();
    const auto [palette, accent] = kit::paintChrome(g, *this, kit::frameRole(oscillatorIndex), { 18, 12, w - 270, 52 },
        "SAMPLE / CONTOUR", kit::oscillatorName(oscillatorIndex) + "  /  Before the main amplifier envelope");

    g.setColour(palette.well);
    g.fillRoundedRectangle(juce::Rectangle<int>(18, 82, w - 36, 108).toFloat(), 4.0f);

    const auto contour = contourFor(raw(contourValues[0], defaults[0]), raw(contourValues[1], defaults[1]),
        raw(contourValues[2], defaults[2]), raw(contourValues[3], defaults[3]));
    juce::Path curve;
    for (int i = 0; i < curvePoints; ++i)
    {
        const float x = 26.0f + static_cast<float>(i) * static_cast<float>(w - 52) / (curvePoints - 1);
        const float y = 182.0f - 92.0f * contour.levels[static_cast<std::size_t>(i)];
        if (i == 0)
            curve.startNewSubPath(x, y);
        else
            curve.lineTo(x, y);
    }
    // The curve stays visible but dimmed while the instrument envelope is selected.
    g.setColour(accent.withAlpha(customEnvelopeActive() ? 1.0f : 0.3f));
    g.strokePath(curve, juce::PathStrokeType(1.5f));

    kit::paintNote(g, palette, "DECAY / RELEASE: exponential to -80 dB. Use DRAG MOD to assign a source.",
        { 18, 315, w - 36, 17 });
}

void Tembra3SampleContourPanel::resized()
{
    const int w = getWidth(), q = (w - 36) / 4;
    modeBox.setBounds(w - 244, 29, 190, 28);
    closeButton.setBounds(w - 41, 29, 27, 28);
    // Offsets come from the full width, so rounding does not add up across the row. At width 620
    // they are 18, 164, 310 and 456.
    const int xs[4] = { 18, 18 + q, 18 + (w - 36) / 2, 18 + 3 * (w - 36) / 4 };
    for (int k = 0; k < 4; ++k)
        contourDials[static_cast<std::size_t>(k)].setBounds(xs[k], 201, q, 105);
}
