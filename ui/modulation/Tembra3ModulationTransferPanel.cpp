/*
 * Lets the user pick which transfer shape one side of one route uses, and edit that shape in an
 * embedded curve editor. A choice in the chooser reaches the route parameter through the
 * attachment and runs refresh, which swaps the editor for one bound to the chosen shape.
 * createShape and writeIdentity write parameters directly and then update the chooser or the
 * editor. Shape numbers and chooser ids differ by one: id 1 is the standard curve, so shape n has
 * id n + 1.
 */
#include "ui/modulation/Tembra3ModulationTransferPanel.h"
#include "ui/foundation/StoredParameterValue.h"

#include "plugin/processor/operations/Tembra3ParameterWrites.h"
#include "ui/foundation/FormattedText.h"
#include "ui/foundation/I18n.h"
#include "ui/foundation/Tembra3LookAndFeel.h"
#include "ui/foundation/Tembra3SkinRegistry.h"
#include "ui/foundation/Typography.h"

#include <cmath>

namespace
{
constexpr int routeCount = 64;

juce::String shapeId(int n, const juce::String& field)
{
    return "modTransfer" + juce::String(n) + field;
}

float rawValue(const juce::AudioProcessorValueTreeState& state, const juce::String& id)
{
    return tembra::ui::storedValueOr(state, id, 0.0f);
}

// One complete change gesture, skipped for a missing parameter.
void writeValue(juce::AudioProcessorValueTreeState& state, const juce::String& id, float plain)
{
    if (auto* p = state.getParameter(id))
    {
        p->beginChangeGesture();
        p->setValueNotifyingHost(p->convertTo0to1(plain));
        p->endChangeGesture();
    }
}
} // namespace

namespace tembra::ui
{
BreakpointCurve readTransferShape(const juce::AudioProcessorValueTreeState& state, int n)
{
    BreakpointCurve curve;
    if (n < 1 || n > Tembra3ModulationTransferPanel::shapeCount)
        return curve;
    const float count = rawValue(state, shapeId(n, "CountV89"));
    // A NaN or infinite count gives an empty curve, because converting it to int is undefined
    // behaviour. The limit keeps the loop within maximumPoints.
    curve.pointCount = std::isfinite(count) ? juce::jlimit(0, BreakpointCurve::maximumPoints, static_cast<int>(count)) : 0;
    for (int k = 1; k <= curve.pointCount; ++k)
    {
        const auto i = static_cast<std::size_t>(k - 1);
        // Parameter names count points from 1 and the arrays from 0, and positions are stored in
        // percent: X3 at 25 becomes pointX[2] = 0.25. The Curve value is taken unscaled.
        curve.pointX[i] = rawValue(state, shapeId(n, "X" + juce::String(k) + "V89")) * 0.01f;
        curve.pointY[i] = rawValue(state, shapeId(n, "Y" + juce::String(k) + "V89")) * 0.01f;
        curve.pointShape[i] = rawValue(state, shapeId(n, "Curve" + juce::String(k) + "V89"));
    }
    return curve;
}
} // namespace tembra::ui

Tembra3ModulationTransferPanel::Tembra3ModulationTransferPanel(juce::AudioProcessorValueTreeState& s, int routeIndex,
                                                               bool viaSide)
    : state(s), route(juce::jlimit(0, routeCount - 1, routeIndex)), via(viaSide)
{
    setComponentID("mod.transfer.panel");
    chooser.setComponentID("mod.transfer.choice");
    chooser.addItem("Standard curve", 1);
    for (int n = 1; n <= shapeCount; ++n)
        tembra::ui::i18n::addFormattedItem(chooser, "Shape %1", { juce::String(n) }, n + 1);
    // The attachment spreads the parameter's range over the items present, so all 17 have to be
    // added first.
    if (state.getParameter(routeId()) != nullptr)
        attachment = std::make_unique<juce::AudioProcessorValueTreeState::ComboBoxAttachment>(state, routeId(), chooser);
    newShape.setComponentID("mod.transfer.new");
    straight.setComponentID("mod.transfer.straight");
    newShape.onClick = [this] { createShape(); };
    straight.onClick = [this] {
        if (shownShape > 0)
            writeIdentity(shownShape);
    };
    chooser.onChange = [this] { refresh(); };
    addAndMakeVisible(chooser);
    addAndMakeVisible(newShape);
    addAndMakeVisible(straight);
    setSize(panelWidth, panelHeight);
    refresh();
}

Tembra3ModulationTransferPanel::~Tembra3ModulationTransferPanel()
{
    attachment.reset();
    curveEditor.reset();
}

juce::String Tembra3ModulationTransferPanel::routeId() const
{
    return "mod" + juce::String(route + 1) + (via ? "ViaTransferV89" : "SourceTransferV89");
}

void Tembra3ModulationTransferPanel::refresh()
{
    // No selection is id 0, which gives -1 and is raised to 0, the standard curve; id 5 gives
    // shape 4.
    shownShape = juce::jlimit(0, shapeCount, chooser.getSelectedId() - 1);
    // This destroys the current editor, so refresh must not run from one of that editor's own
    // callbacks.
    curveEditor.reset();
    if (shownShape >= 1)
    {
        curveEditor = std::make_unique<Tembra3LfoCurveEditor>(state, "modTransfer" + juce::String(shownShape));
        addAndMakeVisible(*curveEditor);
    }
    straight.setEnabled(shownShape >= 1);
    resized();
    repaint();
}

void Tembra3ModulationTransferPanel::resized()
{
    chooser.setBounds(16, 46, 290, 28);
    newShape.setBounds(320, 46, 146, 28);
    straight.setBounds(480, 46, 154, 28);
    if (curveEditor != nullptr)
        curveEditor->setBounds(16, 110, 618, 178);
}

void Tembra3ModulationTransferPanel::paint(juce::Graphics& g)
{
    const auto* lnf = dynamic_cast<const Tembra3LookAndFeel*>(&getLookAndFeel());
    const auto palette = lnf != nullptr ? lnf->getPalette() : Tembra3SkinRegistry::palette(Tembra3SkinId::spectral);
    g.setColour(palette.panel);
    g.fillRoundedRectangle(getLocalBounds().toFloat(), 6.0f);
    g.setColour(palette.accent);
    g.fillRect(14, 16, 3, 18);

    g.setColour(palette.text);
    g.setFont(tembra::ui::style::font(15.0f, true));
    tembra::ui::i18n::drawText(g, tembra::ui::i18n::tr(via ? "VIA" : "SOURCE") + " " + tembra::ui::i18n::tr("TRANSFER / MOD") + " "
                                      + juce::String(route + 1),
                               { 26, 12, 600, 26 }, juce::Justification::centredLeft);
    g.setColour(palette.textSecondary);
    g.setFont(tembra::ui::style::font(11.0f, false));
    tembra::ui::i18n::drawText(g,
                               shownShape > 0 ? "Shared shape: edits affect every route using this shape."
                                              : "Standard retains the route's saved polarity and scalar curve.",
                               { 16, 82, 618, 22 }, juce::Justification::centredLeft);
    tembra::ui::i18n::drawText(g, "INPUT: left to right  /  OUTPUT: bottom to top  /  Alt-drag: bend", { 16, 294, 618, 22 },
                               juce::Justification::centredLeft);
}

void Tembra3ModulationTransferPanel::createShape()
{
    std::array<bool, shapeCount + 1> used {};
    for (int r = 1; r <= routeCount; ++r)
        for (const char* side : { "SourceTransferV89", "ViaTransferV89" })
        {
            // Both sides of all 64 routes count, this panel's own included, so a shape this route
            // already uses is not free. The standard curve, 0, marks nothing.
            const float value = rawValue(state, "mod" + juce::String(r) + side);
            const int n = std::isfinite(value) ? static_cast<int>(value) : 0;
            if (n >= 1 && n <= shapeCount)
                used[static_cast<std::size_t>(n)] = true;
        }
    int free = 0;
    // Stops at the lowest gap: with shapes 1, 2 and 4 in use, free becomes 3.
    for (int n = 1; n <= shapeCount && free == 0; ++n)
        if (!used[static_cast<std::size_t>(n)])
            free = n;
    if (free == 0)
    {
        newShape.setTooltip("All 16 shapes are assigned. Select an existing shared shape to edit it.");
        return;
    }
    // The shape is straightened before the route points at it, so the route does not briefly use
    // the shape's old points.
    writeIdentity(free);
    writeValue(state, routeId(), static_cast<float>(free));
    chooser.setSelectedId(free + 1, juce::sendNotificationSync);
}

void Tembra3ModulationTransferPanel::writeIdentity(int n)
{
    (void) state.copyState();
    // copyState is called for its side effect: it flushes parameter values into the tree. The
    // first flush leaves earlier edits in the previous transaction, the second puts the writes
    // below into the new one.
    if (state.undoManager != nullptr)
        state.undoManager->beginNewTransaction("Straight transfer shape");
    // The count goes to 0 first and to 2 last, so a reader in between sees an empty curve, not a
    // mix of old and new points. Positions are in percent, making the line run from (0, 0) to (1,
    // 1); points from the third on keep their values but lie beyond the count.
    const auto set = [this, n](const juce::String& field, float value) { writeValue(state, shapeId(n, field), value); };
    set("CountV89", 0.0f);
    set("X1V89", 0.0f);
    set("Y1V89", 0.0f);
    set("Curve1V89", 0.0f);
    set("X2V89", 100.0f);
    set("Y2V89", 100.0f);
    set("Curve2V89", 0.0f);
    set("CountV89", 2.0f);
    (void) state.copyState();
    if (curveEditor != nullptr)
        curveEditor->repaint();
}
