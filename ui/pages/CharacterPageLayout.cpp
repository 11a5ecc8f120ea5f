// CHARACTER page: controls added to the page and their rectangles, with the
// filter character routine shared by filters 1 and 2.
#include "ui/pages/RoutingCharacterPages.h"

#include "ui/PluginEditor.h"

namespace tembra::ui::pages
{
namespace
{
// Adds the filter, oscillator warp and unison cells to the page and gives them fixed rectangles.
// attach builds ids and captions from the array index, and layout picks cells by the same index,
// calling layoutFilterCharacter once per filter with that filter's cells. It also positions the
// view buttons and sub-panels that exist at that moment; the sub-panels share one area that
// overlaps the cells, so which of them is visible has to be decided elsewhere.
constexpr const char* comboCaptions[] = { "F1 MODEL",   "F1 RESPONSE", "F1 SLOPE",   "F1 DRIVE",
                                          "F1 VOWEL A", "F1 VOWEL B",  "F2 MODEL",   "F2 RESPONSE",
                                          "F2 SLOPE",   "F2 DRIVE",    "F2 VOWEL A", "F2 VOWEL B",
                                          "OSC A WARP", "OSC B WARP",  "OSC C WARP", "OSC D WARP" };
// layout relies on this grouping: 0 and 1 belong to filter 1, 2 and 3 to filter 2, 4 to 7 to the
// warps and 8 to 10 to unison.
constexpr const char* knobCaptions[] = { "F1 VOWEL MORPH", "F1 FORMANT SHIFT", "F2 VOWEL MORPH", "F2 FORMANT SHIFT",
                                         "OSC A WARP",     "OSC B WARP",       "OSC C WARP",     "OSC D WARP",
                                         "UNISON CURVE",   "RANDOM DETUNE",    "RANDOM PAN" };
} // namespace

void CharacterPage::attach(Tembra3AudioProcessorEditor& editor, juce::Component& page)
{
    for (size_t i = 0; i < combos.size(); ++i)
        pages::attach(editor, page, combos[i], "character.combo." + juce::String(static_cast<int>(i)), comboCaptions[i]);
    for (size_t i = 0; i < knobs.size(); ++i)
        pages::attach(editor, page, knobs[i], "character.knob." + juce::String(static_cast<int>(i)), knobCaptions[i]);
    attachLabel(page, unisonHint, "character.unison.hint",
                "Unison curve shapes how detune spreads across the stack; random detune and pan vary each voice.");
    // Stays hidden until layout has given it bounds and shows it.
    unisonHint.setVisible(false);
}

// The pointers are dereferenced unchecked, so none may be null. Choices are expected as model,
// response, slope, drive, vowel A, vowel B. The upper row scales with the section width, while the
// lower row uses fixed offsets reaching x + 706.
void CharacterPage::layoutFilterCharacter(Rect section, std::array<ChoiceCell*, 6> choices, std::array<KnobCell*, 2> knobs)
{
    const int x = section.getX(), y = section.getY();
    // For a width of 760, c is 185 and e is 165, so the fourth column runs from x + 573 to x +
    // 738.
    const int c = (section.getWidth() - 20) / 4;
    // Keeps the width from going negative in a section narrower than 100 pixels.
    const int e = std::max(c - 20, 0);
    for (int k = 0; k < 4; ++k)
        place(*choices[static_cast<size_t>(k)], { x + 18 + k * c, y + 40, e, 18 }, { x + 18 + k * c, y + 62, e, 28 });
    place(*choices[4], { x + 20, y + 120, 116, 18 }, { x + 20, y + 142, 116, 28 });
    place(*choices[5], { x + 158, y + 120, 116, 18 }, { x + 158, y + 142, 116, 28 });
    place(*knobs[0], { x + 304, y + 114, 192, 16 }, { x + 355, y + 130, 90, 66 });
    place(*knobs[1], { x + 514, y + 114, 192, 16 }, { x + 565, y + 130, 90, 66 });
}

void CharacterPage::layout(Tembra3PageBackground& background)
{
    const Rect filter1 { 20, 110, 760, 210 }, filter2 { 820, 110, 760, 210 };
    setSections(background,
                { { filter1, "FILTER 1 CHARACTER", "MODEL / DRIVE TOPOLOGY", 0, false },
                  { filter2, "FILTER 2 CHARACTER", "MODEL / DRIVE TOPOLOGY", 1, false },
                  { { 20, 330, 1560, 330 }, "OSCILLATOR WARP", "INDEPENDENT A / B / C / D PHASE-DOMAIN SHAPING", 2, true },
                  { { 20, 670, 1560, 220 }, "UNISON CHARACTER", "CURVE / RANDOM DETUNE / RANDOM PAN", 0, false } });
    layoutFilterCharacter(filter1, { &combos[0], &combos[1], &combos[2], &combos[3], &combos[4], &combos[5] },
                          { &knobs[0], &knobs[1] });
    layoutFilterCharacter(filter2, { &combos[6], &combos[7], &combos[8], &combos[9], &combos[10], &combos[11] },
                          { &knobs[2], &knobs[3] });
    // Combos 12 to 15 and knobs 4 to 7 form one column per oscillator, 380 apart; for OSC C, k is
    // 2 and the combo starts at x = 808.
    for (int k = 0; k < 4; ++k)
    {
        place(combos[static_cast<size_t>(12 + k)], { 48 + 380 * k, 384, 314, 18 }, { 48 + 380 * k, 406, 314, 28 });
        place(knobs[static_cast<size_t>(4 + k)], { 44 + 380 * k, 482, 117, 18 }, { 57 + 380 * k, 500, 90, 100 });
    }
    for (int k = 0; k < 3; ++k)
        place(knobs[static_cast<size_t>(8 + k)], { 76 + 360 * k, 720, 242, 18 }, { 152 + 360 * k, 738, 90, 100 });
    unisonHint.setBounds(1140, 842, 405, 36);
    unisonHint.setVisible(true);
    // An empty slot is skipped but keeps its column, so the third button sits at x = 336 whether
    // or not the others exist.
    for (size_t k = 0; k < viewButtons.size(); ++k)
        if (viewButtons[k] != nullptr)
            viewButtons[k]->setBounds(20 + 158 * static_cast<int>(k), 70, 150, 28);
    // Panels not built yet are skipped here, so whoever builds one later must give it this same
    // rectangle.
    for (auto& panel : subPanels)
        if (panel != nullptr)
            panel->setBounds(20, 110, 1560, 790);
}
} // namespace tembra::ui::pages
