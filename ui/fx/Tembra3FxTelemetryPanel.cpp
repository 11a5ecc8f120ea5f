/*
 * Turns one snapshot of the rack's meters into three labelled bars for the selected slot. refresh
 * copies the meters, looks up the slot's type and accent through the processor and asks for a
 * repaint; paint then draws from those stored members without asking the processor again. The type
 * decides the third row and, with it, the dB scale that levelText and barFill apply, so the
 * readout and the bar of a row must get the same gainReduction flag.
 */
#include "ui/fx/Tembra3FxTelemetryPanel.h"

#include "plugin/processor/PluginProcessor.h"
#include "ui/foundation/AccentStyles.h"
#include "ui/foundation/Tembra3LookAndFeel.h"
#include "ui/foundation/Typography.h"
#include "ui/pages/FxEditorViews.h"

#include <cmath>

namespace tembra::ui::fx
{
Tembra3FxTelemetryPanel::Tembra3FxTelemetryPanel()
{
    setComponentID("fx.telemetry");
    setInterceptsMouseClicks(false, false);
}

void Tembra3FxTelemetryPanel::refresh(Tembra3AudioProcessor& processor, int selectedSlot, const FxRackTelemetry& meters)
{
    telemetry = meters;
    // The slot is limited before it is used for the type and accent lookups, and the type is read
    // first because the accent depends on it.
    slot = juce::jlimit(0, 15, selectedSlot);
    type = processor.getFxSlotType(slot);
    accentRole = style::fxAccentRole(type, style::fxSlotMode(processor.getParameterState(), slot, type));
    repaint();
}

bool Tembra3FxTelemetryPanel::showsGainReduction(int fxType) noexcept
{
    return fxType == 13 || fxType == 27 || fxType == 28 || fxType == 29;
}

juce::String Tembra3FxTelemetryPanel::levelText(float db, bool gainReduction)
{
    // A level of -71.96 would round to "-72.0", the bottom of the bar scale, so it reads as -inf.
    // Gain reduction skips that floor and gives -inf for a non-finite value alone.
    if (!std::isfinite(db) || (!gainReduction && db <= -71.95f))
        return "-inf dB";
    return juce::String(db, 1) + " dB";
}

float Tembra3FxTelemetryPanel::barFill(float db, bool gainReduction) noexcept
{
    if (!std::isfinite(db))
        return 0.0f;
    // Levels map -72 dB to 0 and +6 dB to 1, so -33 dB gives 39 / 78 = 0.5. Gain reduction counts
    // up from 0, so 6 dB gives 6 / 24 = 0.25.
    return juce::jlimit(0.0f, 1.0f, gainReduction ? db / 24.0f : (db + 72.0f) / 78.0f);
}

void Tembra3FxTelemetryPanel::paint(juce::Graphics& g)
{
    const auto b = getLocalBounds();
    const int x = b.getX(), y = b.getY(), w = b.getWidth(), h = b.getHeight();
    const auto t = findColour(juce::Label::textColourId);
    const auto* tembraLook = dynamic_cast<Tembra3LookAndFeel*>(&getLookAndFeel());
    const auto a = tembraLook != nullptr ? tembraLook->getPalette().roleColour(accentRole)
                                         : findColour(juce::Slider::thumbColourId);

    g.setColour(t.withAlpha(0.1f));
    g.fillRoundedRectangle(b.toFloat(), 7.0f);
    g.setColour(t.withAlpha(0.22f));
    // The half-pixel inset keeps the one-pixel outline inside the bounds.
    g.drawRoundedRectangle({ x + 0.5f, y + 0.5f, std::max(w - 1.0f, 0.0f), std::max(h - 1.0f, 0.0f) }, 7.0f, 1.0f);

    const int innerH = std::max(h - 14, 0);
    const int titleH = std::min(innerH, 18);
    const int W = std::max(w - 24, 0), X = x + 12;
    g.setFont(style::font(11.0f, true));
    g.setColour(t.withAlpha(0.72f));
    i18n::drawText(g, "SIGNAL / LEVEL", { X, y + 7, W, titleH }, juce::Justification::centredLeft);

    const int rowsH = std::max(innerH - titleH - 8, 0);
    // With h = 100, innerH is 86, rowsH is 60 and r is 20; v is then 7, which centres a 6-pixel
    // track in each row.
    const int r = std::max(rowsH / 3, 1);
    const int v = std::max((r - 5) / 2, 0);
    // slot is a public member, so the index is limited again here.
    const auto& levels = telemetry.slots[static_cast<size_t>(juce::jlimit(0, 15, slot))];
    const bool gr = showsGainReduction(type);
    struct Row
    {
        const char* label;
        float db;
        bool gainReduction;
    };
    const Row rows[] = { { "IN", levels.inputDb, false },
                         { "OUT", levels.outputDb, false },
                         // The slot's activity meter carries its gain reduction in dB.
                         gr ? Row { "GR", levels.activity, true } : Row { "RACK", telemetry.outputDb, false } };
    int top = y + titleH + 11, remaining = rowsH;
    // On a narrow panel the label takes its width first, the value gets what is left and the track
    // may shrink to 0.
    const int labelW = std::min(W, 30);
    const int valueW = std::max(std::min(W - labelW, 51), 0);
    for (const auto& row : rows)
    {
        // r is at least 1 even when rowsH is 0, so remaining keeps rows from running past the
        // space.
        const int rowH = std::min(remaining, r);
        g.setFont(style::font(10.0f, true));
        g.setColour(t.withAlpha(0.68f));
        i18n::drawText(g, row.label, { X, top, labelW, rowH }, juce::Justification::centredLeft);
        g.setFont(style::font(10.0f));
        g.setColour(t.withAlpha(0.86f));
        typography::drawFittedText(g, levelText(row.db, row.gainReduction), { X + W - valueW, top, valueW, rowH },
                                   juce::Justification::centredRight, 1, 0.72f);
        const juce::Rectangle<float> track(static_cast<float>(X + labelW + 3), static_cast<float>(top + v),
                                           static_cast<float>(std::max(W - labelW - valueW - 6, 0)),
                                           static_cast<float>(std::max(rowH - 2 * v, 0)));
        g.setColour(t.withAlpha(0.1f));
        g.fillRoundedRectangle(track, 2.0f);
        const float fill = barFill(row.db, row.gainReduction);
        if (fill > 0.0f)
        {
            g.setColour(a.withAlpha(0.8f));
            g.fillRoundedRectangle(track.withWidth(track.getWidth() * fill), 2.0f);
        }
        top += r;
        remaining = std::max(remaining - r, 0);
    }
}
} // namespace tembra::ui::fx
