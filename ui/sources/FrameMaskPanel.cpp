/*
 * Edits one oscillator's sixteen-point spectral mask and draws it as a curve. The controls are
 * bound to parameters in the processor's state, and the curve is read from those parameters, not
 * from the dials. A timer can therefore simply repaint the graph, and changes made elsewhere show
 * up too. Dial edits and the choice of Mask on go through activateMask(), which sets transport,
 * playback and mask together. The points share one row of eight places, and upperPage decides
 * which half is visible.
 */
#include "ui/sources/FrameMaskPanel.h"

#include "plugin/processor/PluginProcessor.h"
#include "ui/foundation/I18n.h"
#include "ui/foundation/PanelArt.h"
#include "ui/foundation/PopOverHost.h"
#include "ui/sources/SamplePopOverKit.h"
#include "ui/sources/Tembra3SampleTransportPanel.h"

namespace kit = tembra::ui::sampleinspector;

namespace
{
constexpr float spectralPlayback = 2.0f, maskOn = 1.0f;
constexpr int gridColumns = 16;
} // namespace

// An index outside 0 to 3 is clamped, so 7 becomes 3. The prefix is built from the clamped member,
// which must therefore be declared before it.
Tembra3SpectralMaskPanel::Tembra3SpectralMaskPanel(Tembra3AudioProcessor& p, int index)
    : processor(p)
    , oscillator(juce::jlimit(0, 3, index))
    , prefix(kit::prefixOf(oscillator))
{
    auto& state = processor.getParameterState();
    setComponentID("source.spectralMask");

    kit::fillCombo(maskBox, { "Mask off", "Mask on" });
    maskBox.setComponentID("source.spectralMask.mask");
    addAndMakeVisible(maskBox);
    // The attachment is made just when the state has this parameter; otherwise the box stays
    // unattached.
    if (state.getParameter(prefix + "VectorSpectralMaskV93") != nullptr)
        maskAttachment
            = std::make_unique<tembra::ui::IdMappedComboAttachment>(state, prefix + "VectorSpectralMaskV93", maskBox);
    tembra::ui::inspector::configureCloseButton(closeButton, *this);

    for (int k = 1; k <= pointCount; ++k)
    {
        // Parameter names count from 1 and the array from 0, so Level1 belongs to pointDials[0].
        // The dials are added hidden because resized() shows those of the current page.
        auto& dial = pointDials[static_cast<std::size_t>(k - 1)];
        dial.bind(state, prefix + "VectorSpectralMaskLevel" + juce::String(k) + "V93", tembra::ui::i18n::format("POINT %1", { juce::String(k) }), "%",
            oscillator);
        kit::styleDial(dial, 68);
        addChildComponent(dial);
    }
    shiftDial.bind(state, prefix + "VectorSpectralMaskShiftV93", "SHIFT", "%", oscillator);
    amountDial.bind(state, prefix + "VectorSpectralMaskMixV93", "AMOUNT", "%", oscillator);
    for (auto* dial : { &shiftDial, &amountDial })
    {
        kit::styleDial(*dial, 48);
        addAndMakeVisible(*dial);
    }

    // The attachment has written the choice before the combo's own callback runs.
    maskBox.onChange = [this]
    {
        // Choosing Mask off does not undo the transport or playback that an earlier activation
        // set.
        if (maskBox.getSelectedId() == 2)
            activateMask();
    };
    // Working a dial also turns the mask on, so an edit does not go to a mask that is switched
    // off.
    for (auto& dial : pointDials)
        dial.knob.onValueCallback = [this] { activateMask(); };
    shiftDial.knob.onValueCallback = [this] { activateMask(); };
    amountDial.knob.onValueCallback = [this] { activateMask(); };

    lowerPointsButton.setButtonText("POINTS 1 - 8");
    upperPointsButton.setButtonText("POINTS 9 - 16");
    lowerPointsButton.setComponentID("source.spectralMask.lowerPoints");
    upperPointsButton.setComponentID("source.spectralMask.upperPoints");
    lowerPointsButton.onClick = [this] { showPage(false); };
    upperPointsButton.onClick = [this] { showPage(true); };
    addAndMakeVisible(lowerPointsButton);
    addAndMakeVisible(upperPointsButton);

    // Setting the size triggers resized(), which places the children and picks the visible page,
    // so they are all set up before this call.
    setSize(panelWidth, panelHeight);
    startTimerHz(20);
}

Tembra3SpectralMaskPanel::~Tembra3SpectralMaskPanel()
{
    // The timer stops and the attachment goes first, while the box and the other members they use
    // still exist.
    stopTimer();
    maskAttachment.reset();
}

void Tembra3SpectralMaskPanel::activateMask()
{
    auto& state = processor.getParameterState();
    // Transport, playback and mask are set as a group, since the mask switch alone would leave the
    // other two as they were. The values are fixed, so repeated calls from a turning dial ask for
    // the same state.
    useVectorSampleTransport(processor, oscillator);
    kit::writePlain(state, prefix + "VectorPlaybackV90", spectralPlayback);
    kit::writePlain(state, prefix + "VectorSpectralMaskV93", maskOn);
}

void Tembra3SpectralMaskPanel::showPage(bool upper)
{
    upperPage = upper;
    // Called directly because the panel's size does not change, so the framework would not call
    // it. It updates both page buttons and the visibility of the dials.
    resized();
    repaint();
}

void Tembra3SpectralMaskPanel::timerCallback()
{
    repaint(graphX, graphY, graphWidth, graphHeight);
}

void Tembra3SpectralMaskPanel::resized()
{
    maskBox.setBounds(630, 24, 210, 28);
    closeButton.setBounds(852, 24, 28, 28);
    lowerPointsButton.setBounds(20, 70, 160, 28);
    upperPointsButton.setBounds(190, 70, 160, 28);
    // No notification is sent, as it could run onClick, which calls showPage() and so comes back
    // here.
    lowerPointsButton.setToggleState(!upperPage, juce::dontSendNotification);
    upperPointsButton.setToggleState(upperPage, juce::dontSendNotification);
    shiftDial.setBounds(790, 110, 90, 80);
    amountDial.setBounds(790, 195, 90, 80);
    for (int k = 0; k < pointCount; ++k)
    {
        auto& dial = pointDials[static_cast<std::size_t>(k)];
        // The remainder gives both halves the same places: points 1 and 9 sit at x 20, points 8
        // and 16 at x 776. Just one of each pair is visible, so they do not overlap.
        dial.setBounds(20 + 108 * (k % 8), 285, 102, 120);
        dial.setVisible((k >= 8) == upperPage);
    }
}

juce::Path Tembra3SpectralMaskPanel::maskCurve() const
{
    auto& state = processor.getParameterState();
    juce::Path curve;
    for (int k = 1; k <= pointCount; ++k)
    {
        // The fallback of 50 is the unity level, so an absent parameter draws as no change.
        const float v = kit::rawValue(state, prefix + "VectorSpectralMaskLevel" + juce::String(k) + "V93", 50.0f);
        // Sixteen points have fifteen gaps, so point 1 lies on the left edge and point 16 on the
        // right.
        const float x = static_cast<float>(graphX) + static_cast<float>(graphWidth) * static_cast<float>(k - 1) / 15.0f;
        // Screen y grows downwards, so the value is subtracted: 50 lies 77.5 pixels above the
        // bottom and 100 lies 155. As 100 means silence, a higher curve is a quieter one.
        const float y = static_cast<float>(graphY + graphHeight) - 1.55f * v;
        if (k == 1)
            curve.startNewSubPath(x, y);
        else
            curve.lineTo(x, y);
    }
    return curve;
}

void Tembra3SpectralMaskPanel::paint(juce::Graphics& g)
{
    // Comes first because the rest is drawn over it and uses the palette and accent it returns.
    const auto [palette, accent] = kit::paintChrome(g, *this, kit::frameRole(oscillator), { 18, 10, 580, 49 },
        "SPECTRAL / FREQUENCY MASK", kit::oscillatorName(oscillator) + "  /  Log-frequency response");

    const juce::Rectangle<float> graph(graphX, graphY, graphWidth, graphHeight);
    g.setColour(palette.background.darker(0.4f));
    g.fillRoundedRectangle(graph, 5.0f);

    g.setColour(palette.textSecondary.withAlpha(0.15f));
    const float bottom = static_cast<float>(graphY + graphHeight);
    // The loop includes the last index, so 16 columns get 17 lines and both edges are drawn.
    // Rounding down keeps each line on a whole pixel.
    for (int j = 0; j <= gridColumns; ++j)
    {
        const float x = std::floor(static_cast<float>(graphX) + static_cast<float>(graphWidth * j) / gridColumns);
        g.drawLine(x, static_cast<float>(graphY), x, bottom);
    }
    const float unity = static_cast<float>(graphY + graphHeight / 2); // the 50 % line
    g.drawLine(static_cast<float>(graphX), unity, static_cast<float>(graphX + graphWidth), unity);

    g.setColour(accent);
    g.strokePath(maskCurve(), juce::PathStrokeType(2.0f));

    kit::paintNote(g, palette,
        "50% = unity  /  100% = silence  /  0% = +18.06 dB. SHIFT moves the frequency response; AMOUNT blends "
        "the mask with the unchanged spectrum.",
        { 20, 414, 860, 28 });
}
