// HOME layout: every control placed relative to the section rectangles
// (HomeCardLayout.cpp), in the page's own coordinates, so it also holds for
// sizes other than 1600 x 915. In the VECTOR / SCENES workspace only the
// Ruvoro Vovo controls stay. [message]
#include "ui/home/Tembra3Dashboard.h"

#include "ui/home/HomeControlTables.h"

#include <algorithm>
#include <array>
#include <utility>

namespace
{
// Places the page's controls with integer arithmetic on the section boxes, which must be up to
// date before layoutControls runs. That method is the entry point: it sets the header from the
// page width, hands the oscillator, filter and vector cards to their own methods, and applies the
// workspace's visibility after the bounds are set. Some controls are given the same area, so
// bounds alone do not tell which of them is on screen.
constexpr int maximumViewButtonWidth = 74;
constexpr int narrowVectorWidth = 467, narrowMorphWidth = 100;
} // namespace

void Tembra3Dashboard::layoutControls()
{
    const int pageW = getWidth();
    pageHeader.setBounds(0, 0, pageW, 60);
    sharedUnison.setBounds(pageW - 380, 4, 368, 50);
    for (int i = 0; i < 4; ++i)
        layoutOscillatorCard(i);
    for (int f = 0; f < 2; ++f)
        layoutFilterCard(f);

    const auto& D = dnaBox;
    subNoiseToggle.setBounds(D.x + D.w - 128, D.y + 6, 114, 22);
    // Both panels fill the whole box, and their toggles sit side by side in its top strip with 6
    // pixels between them.
    subNoisePanel.setBounds(rect(D));
    doraziPanel.setBounds(rect(D));
    doraziToggle.setBounds(D.x + D.w - 210, D.y + 6, 76, 22);

    const auto& F1 = filterBoxes[0];
    routingButton.setBounds(F1.x + F1.w - 196, F1.y + 6, 86, 22);

    const auto& R = performanceBox;
    const int q = R.w - 20, rowH = (R.h - 42) / 2;
    for (int k = 0; k < 8; ++k)
    {
        const int column = k % 4, row = k / 4;
        // Each edge is computed from the full width, not by adding up a rounded column width, so
        // neighbours meet exactly and no pixel is lost on the right. With q = 402 the edges fall
        // at 0, 100, 201, 301 and 402.
        const int left = R.x + 10 + column * q / 4, right = R.x + 10 + (column + 1) * q / 4;
        macroDials[static_cast<size_t>(k)].setBounds(left, R.y + 32 + row * rowH, right - left, rowH);
    }

    layoutModulationSources();
    const auto& M = modulationBox;
    matrixButton.setBounds(M.x + M.w - 164, M.y + 6, 70, 22);
    // The editor may not exist yet when a layout runs; its controls are then left out, while the
    // matrix button is still placed.
    if (envelopeEditor != nullptr)
        layoutModulationControls();

    layoutVectorControls();

    layoutHomePerformance();
    const auto& X = performanceBox;
    // The button's top is at the box's bottom - 31. The effect rows' viewport ends at bottom - 38
    // once the box is at least 102 high, so the two do not touch.
    addEffectButton.setBounds(X.x + 14, X.y + X.h - 31, X.w - 28, 23);

    applyWorkspaceVisibility();
}

void Tembra3Dashboard::layoutOscillatorCard(int i)
{
    const auto& O = oscillatorBoxes[static_cast<size_t>(i)];
    auto& card = oscillatorControls[static_cast<size_t>(i)];
    const int right = O.x + O.w;
    // The dials start a little before the middle of the card. For a card at x = 0 and 500 wide, h0
    // is 232 - 3 = 229 and cw is (500 - 229 - 12) / 3 - 5 = 81.
    const int h0 = O.x + static_cast<int>(0.465 * O.w) - 3;
    const int cw = (right - h0 - 12) / 3 - 5;
    const int rh = (O.h - 34) / 2;
    card.engine.setBounds(right - 170, O.y + 2, 76, 22);
    card.wave.setBounds(right - 88, O.y + 2, 76, 22);
    card.power.setBounds(O.x + 8, O.y, 28, 26);
    card.preview.setBounds(oscillatorWell(i));
    // WAVE, TUNE, LEVEL over DRIFT, FINE, PAN.
    constexpr std::array<std::pair<int, int>, 6> cells { { { 0, 0 }, { 1, 0 }, { 2, 0 }, { 1, 1 }, { 0, 1 }, { 2, 1 } } };
    // The table is indexed by dial and holds column and row. Dial 3 goes to the middle of the
    // lower row and dial 4 to its left, so reordering either array swaps controls on screen. It
    // has six cells, which limits the number of dials.
    for (size_t d = 0; d < card.dials.size(); ++d)
        card.dials[d].setBounds(h0 + cells[d].first * cw, O.y + 29 + cells[d].second * rh, cw, rh);
}

void Tembra3Dashboard::layoutFilterCard(int f)
{
    const auto& B = filterBoxes[static_cast<size_t>(f)];
    auto& card = filterControls[static_cast<size_t>(f)];
    const int right = B.x + B.w, bottom = B.y + B.h;
    // For B.w = 400 the graph gets gw = 240, the column beside it starts at 264 with cwid = 120,
    // and the four dials below get dw = 94 each. The height dh makes spread and mix end at bottom
    // - 96, level with the graph.
    const int gw = (2 * B.w - 80) / 3, cx = B.x + gw + 24, cwid = right - cx - 16, dh = B.h - 196, dw = (B.w - 24) / 4;
    card.stereo.setBounds(cx, B.y + 72, cwid, 24);
    card.spread.setBounds(cx, B.y + 100, cwid / 2, dh);
    // Takes the remainder instead of a second half, so an odd width such as 121 splits into 60 and
    // 61 without a gap.
    card.mix.setBounds(cx + cwid / 2, B.y + 100, cwid - cwid / 2, dh);
    card.details.setBounds(right - 104, B.y + 6, 90, 22);
    card.sceneCutoff.setBounds(B.x + 100, B.y + 6, 76, 22);
    card.model.setBounds(B.x + 16, B.y + 40, B.w - 134, 25);
    card.response.setBounds(right - 110, B.y + 40, 94, 25);
    // The tops differ but each height makes up for it, so the four dials all end at bottom - 1.
    card.cutoff.setBounds(B.x + 12, bottom - 78, dw, 77);
    card.resonance.setBounds(B.x + 12 + dw, bottom - 74, dw, 73);
    card.drive.setBounds(B.x + 12 + 2 * dw, bottom - 66, dw, 65);
    card.keytrack.setBounds(B.x + 12 + 3 * dw, bottom - 66, dw, 65);
    // The graph lies over the card's response plot.
    card.graph.setBounds(B.x + 16, B.y + 72, gw, B.h - 168);
}

void Tembra3Dashboard::layoutVectorControls()
{
    const auto& V = vectorBox;
    const int right = V.x + V.w, bottom = V.y + V.h;
    liveTestButton.setBounds(right - 200, V.y + 6, 90, 22);
    dreamWaveButton.setBounds(right - 310, V.y + 6, 104, 22);

    const int ry = bottom - 116;
    sculptLabel.setBounds(V.x + 18, ry, 45, 22);
    sculptModeBox.setBounds(V.x + 65, ry, 114, 22);
    // The slider ends 8 pixels before the atmosphere buttons. At V.w = 478 that leaves exactly 80,
    // and in narrower boxes the width stays at 80.
    sculptAmountSlider.setBounds(V.x + 186, ry, V.w - 204 > 274 ? V.w - 398 : 80, 22);
    for (size_t k = 0; k < atmosphereButtons.size(); ++k)
        atmosphereButtons[k].setBounds(right - 204 + 62 * static_cast<int>(k), ry, 59, 22);

    coordinatesLabel.setBounds(V.x + 23, bottom - 80, V.w - 150, 16);
    weightsLabel.setBounds(V.x + 23, bottom - 63, V.w - 150, 16);
    motionStatus.setBounds(V.x + 220, V.y + 36, V.w - 244, 18);

    const int bw = std::min((V.w - 130) / 6, maximumViewButtonWidth);
    for (size_t k = 0; k < viewButtons.size(); ++k)
        viewButtons[k].setBounds(V.x + 18 + static_cast<int>(k) * bw, bottom - 46, bw - 2, 27);

    displayBox.setBounds(right - 158, V.y + 5, 144, 24);
    terrainRateLabel.setBounds(right - 316, V.y + 3, 114, 28);
    terrainRateSlider.setBounds(right - 201, V.y + 2, 34, 30);
    motionButton.setBounds(right - 208, bottom - 46, 78, 26);
    // The dial ends 14 pixels before the motion button; below a box width of 467 it stops
    // shrinking and keeps 100.
    morphDial.setBounds(V.x + 144, bottom - 63, V.w < narrowVectorWidth ? narrowMorphWidth : V.w - 366, 44);
    // This covers the place of the sculpt label and mode box, which use the same bottom - 116 row.
    vizerModeBox.setBounds(V.x + 18, bottom - 116, 180, 22);
}
