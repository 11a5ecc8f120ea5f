// Geometry of the source panel's three forms: the rack's four cells, the
// compact cell and the full panel, with the shared source row and preview.
#include "ui/sources/Tembra3SourceArchitecturePanel.h"

#include "plugin/processor/PluginProcessor.h"

namespace
{
using Rect = juce::Rectangle<int>;
constexpr int zadedSampleMode = static_cast<int>(tembra::ZadedSourceMode::sample);

// The engine menu loses the width of the LEVELS and DESIGN buttons shown beside it.
int engineMenuWidth(int available, bool levelsShown, bool designShown)
{
    // Each deduction is a button's width plus a 6 pixel gap, 76 + 6 and 70 + 6. With 400 available
    // and both shown, the menu gets 242.
    return juce::jmax(available - (levelsShown ? 82 : 0) - (designShown ? 76 : 0), 0);
}

// Full panel: the left column's width.
int leftColumn(int w) { return w <= 532 ? 180 : juce::jmin(34 * w / 100, 540); }
} // namespace

void Tembra3SourceArchitecturePanel::resized()
{
    if (rackMode)
    {
        // Four cells 12 pixels apart; the last one takes what the divisions leave.
        const int w = getWidth();
        for (int k = 0; k < 4; ++k)
            if (auto* cell = rackSources[(size_t) k].get())
            {
                // Multiplying before dividing keeps rounding from building up: at w = 1001 the
                // cells start at 0, 253, 506 and 759 and are 241, 241, 241 and 242 wide.
                const int x = k * (w + 12) / 4;
                const int width = k < 3 ? juce::jmax((k + 1) * (w + 12) / 4 - 12 - x, 0) : w - x;
                cell->setBounds(x, 0, width, getHeight());
            }
        return;
    }
    if (compactSource)
        resizeCompactSource();
    else
        resizeFullSource();
}

void Tembra3SourceArchitecturePanel::resizeFullSource()
{
    const int w = getWidth(), h = getHeight();
    const int e = leftColumn(w);
    const int i = juce::jmax(e - 36, 0);
    // l is the preview's bottom edge. previewBounds starts at 176 and clamps the height the same
    // way, so the two must change together: at h = 600 the preview is 160 high and l is 336.
    const int l = juce::jmin(juce::jmax(h, 440), 622) - 264;

    oscillatorBox.setBounds(18, 37, 138, 32);
    powerButton.setBounds(168, 37, 110, 32);
    engineBox.setBounds(296, 37, engineMenuWidth(w - 314, levelsButton.isVisible(), designButton.isVisible()), 32);
    levelsButton.setBounds(engineBox.getRight() + 6, 37, 76, 32);
    designButton.setBounds(engineBox.getRight() + (levelsButton.isVisible() ? 88 : 6), 37, 70, 32);
    statusLabel.setBounds(18, 77, juce::jmax(w - 192, 0), 26);
    doraziButton.setBounds(w <= 182 ? 18 : w - 164, 77, 146, 26);
    layoutZadedSourceRow({ 18, 130, i, 30 });
    warpModeBox.setBounds(18, l + 27, i, 28);

    // Two dial rows of 104 and a 14 pixel margin need 222 pixels below l + 69. With less, the rows
    // share what is left: at h = 600, (600 - 336 - 83) / 2 gives 90 each.
    const int r = h - (l + 69) >= 222 ? 104 : juce::jmax((h - l - 83) / 2, 0);
    const int t = juce::jmax(i / 3, 0);
    for (int k = 0; k < 6; ++k)
        basicDials[(size_t) k].setBounds(18 + (k % 3) * t, l + 69 + (k / 3) * r, t, r);

    const int a = w - e - 18;
    // Three equal columns span the area right of e, with each dial centred in its column. At w =
    // 1000, e is 340, a is 642, the columns are 208 wide and the 170 wide dials start at 377.
    const int B = (a - 18) / 3;
    const int C = juce::jmax(B, 0);
    const int A = a >= 576 ? 170 : juce::jmax(B - 16, 0);
    const int x0 = e + 18 + (C - A) / 2;
    const int s = h >= 594 ? 182 : juce::jmax((h - 230) / 2, 0);
    for (int k = 0; k < 6; ++k)
        sourceDials[(size_t) k].setBounds(x0 + (k % 3) * C, k < 3 ? 130 : s + 150, A, s);

    // The detail menu lies over the middle dial of the lower row, so the dials must be placed
    // first.
    const auto p2 = sourceDials[4].getBounds();
    detailChoiceBox.setBounds(p2.getX() + 10, p2.getY() + 49, juce::jmax(p2.getWidth() - 20, 0), 32);
}

// Only widths follow the panel's size; the rows have fixed positions, and the lowest dials end at
// y = 782.
void Tembra3SourceArchitecturePanel::resizeCompactSource()
{
    const int w = getWidth();
    const int a = juce::jmax(w - 24, 0);
    const int d = a / 3;

    selectButton.setBounds(12, 10, juce::jmax(w - 120, 0), 26);
    powerButton.setBounds(w <= 108 ? 12 : w - 96, 10, 84, 26);
    engineBox.setBounds(12, 60, engineMenuWidth(a, levelsButton.isVisible(), designButton.isVisible()), 28);
    levelsButton.setBounds(engineBox.getRight() + 6, 60, 76, 28);
    designButton.setBounds(engineBox.getRight() + (levelsButton.isVisible() ? 88 : 6), 60, 70, 28);
    layoutZadedSourceRow({ 12, 116, a, 28 });
    statusLabel.setBounds(12, 276, juce::jmax(doraziButton.isVisible() ? a - 98 : a, 0), 30);
    doraziButton.setBounds(w <= 114 ? 12 : w - 102, 278, 90, 26);

    const int columns[] = { 12, 12 + d, 12 + 2 * d };
    // The last column takes the division's remainder: a = 277 gives 92, 92 and 93.
    const int widths[] = { d, d, a - 2 * d };
    for (int k = 0; k < 6; ++k)
    {
        sourceDials[(size_t) k].setBounds(columns[k % 3], k < 3 ? 318 : 420, widths[k % 3], 98);
        basicDials[(size_t) k].setBounds(columns[k % 3], k < 3 ? 582 : 684, widths[k % 3], 98);
    }
    warpModeBox.setBounds(12, 544, a, 28);

    const auto p2 = sourceDials[4].getBounds();
    detailChoiceBox.setBounds(p2.getX() + 4, p2.getY() + 35, juce::jmax(p2.getWidth() - 8, 0), 28);
}

// The shape menu and the read-only field share one place. They fill the row unless the Zaded type
// menu is visible, so visibility must be settled before layout.
void Tembra3SourceArchitecturePanel::layoutZadedSourceRow(juce::Rectangle<int> row)
{
    shapeBox.setBounds(row);
    sourceInfoLabel.setBounds(row);
    if (!zadedModeBox.isVisible())
        return;
    const bool sample = static_cast<int>(processor.getZadedSourceMode(focusedOscillator)) == zadedSampleMode;
    const int rowWidth = row.getWidth();
    // For a 276 pixel row, sample mode gives 268 / 3 = 89 for the menu and leaves 106 beside the
    // browse button. Other modes reach the 126 limit.
    const int menu = juce::jmin(juce::jmin(juce::jmax((rowWidth - 8) / (sample ? 3 : 2), 70), rowWidth), 126);
    zadedModeBox.setBounds(row.removeFromLeft(menu));
    row.removeFromLeft(juce::jmin(row.getWidth(), 8));
    if (sample)
    {
        browseButton.setBounds(row.removeFromRight(juce::jmin(row.getWidth(), 69)));
        row.removeFromRight(juce::jmin(row.getWidth(), 4));
    }
    shapeBox.setBounds(row);
    sourceInfoLabel.setBounds(row);
}

juce::Rectangle<int> Tembra3SourceArchitecturePanel::previewBounds() const
{
    const int w = getWidth(), h = getHeight();
    if (compactSource)
        return { 12, 152, juce::jmax(w - 24, 0), 118 };
    const int p = w <= 532 ? 144 : juce::jmin(juce::jmax(34 * w / 100, 36), 540) - 36;
    return { 18, 176, p, juce::jmin(juce::jmax(h, 440), 622) - 440 };
}
