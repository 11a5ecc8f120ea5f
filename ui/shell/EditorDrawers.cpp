/*
 * Draws the rounded panel behind each drawer and builds the two drawers from fixed pixel
 * coordinates. The constructors fill the captions and hand each control to place(), which records
 * its rectangle, makes it a child and sets its visibility. No control has its position until
 * layout() applies the recorded rectangles, so that call must follow construction. The coordinates
 * are relative to the drawer and do not scale with its size.
 */
#include "ui/shell/EditorDrawers.h"

#include "ui/foundation/Tembra3LookAndFeel.h"

namespace tembra::ui
{
void EditorDrawer::paint(juce::Graphics& g)
{
    // getLookAndFeel() searches up through the parents, so a drawer under some other look and feel
    // falls back to the fixed colours instead of using a null palette.
    const auto* lnf = dynamic_cast<Tembra3LookAndFeel*>(&getLookAndFeel());
    const auto fill = lnf != nullptr ? lnf->getPalette().panel : juce::Colour(0xff1a1d24);
    const auto edge = lnf != nullptr ? lnf->getPalette().outline : juce::Colour(0xff3a3f4a);
    g.setColour(fill);
    g.fillRoundedRectangle(getLocalBounds().toFloat(), 6.0f);
    g.setColour(edge);
    // A 1 px line straddles its path, and the half pixel inset keeps all of it inside. On a drawer
    // 100 wide the path runs from 0.5 to 99.5 and the line covers 0 to 100.
    g.drawRoundedRectangle(getLocalBounds().toFloat().reduced(0.5f), 6.0f, 1.0f);
}

void EditorDrawer::layout()
{
    for (auto& [child, bounds] : placements)
        child->setBounds(bounds);
}

// The child is recorded as a plain pointer and stays owned by the drawer class that has it as a
// member. Placing it twice would record two rectangles, and layout() would leave it at the later
// one.
void EditorDrawer::place(juce::Component& child, juce::Rectangle<int> bounds, bool visible)
{
    placements.emplace_back(&child, bounds);
    addChildComponent(child);
    child.setVisible(visible);
}

namespace
{
void caption(juce::Label& label, const juce::String& text)
{
    label.setText(text, juce::dontSendNotification);
    label.setJustificationType(juce::Justification::centredLeft);
}
} // namespace

PresetManageDrawer::PresetManageDrawer()
{
    setComponentID("preset.save.drawer");
    caption(title, "SAVE USER PRESET");
    place(title, { 20, 12, 520, 25 });
    // Caption labels are 17 high and sit 19 above their field.
    const std::array<std::pair<juce::Label*, const char*>, 12> captions { { { &nameCaption, "NAME" },
                                                                           { &typeCaption, "TYPE" },
                                                                           { &authorCaption, "AUTHOR" },
                                                                           { &bankCaption, "BANK" },
                                                                           { &characterCaption, "CHARACTER" },
                                                                           { &genreCaption, "GENRE" },
                                                                           { &tagsCaption, "TAGS" },
                                                                           { &descriptionCaption, "DESCRIPTION" },
                                                                           { &brightnessCaption, "BRIGHTNESS" },
                                                                           { &motionCaption, "MOTION" },
                                                                           { &cpuCaption, "CPU" },
                                                                           { &mpeCaption, "MPE" } } };
    for (auto& [label, text] : captions)
        caption(*label, text);
    caption(dependenciesCaption, "WAVETABLE DEPENDENCIES");

    // Two columns, x 20 to 370 and 390 to 740, with rows 64 apart: caption at 47, field at 66,
    // next caption at 111. Full-width fields span both, 20 + 720 = 740.
    place(nameCaption, { 20, 47, 330, 17 });
    place(typeCaption, { 390, 47, 330, 17 });
    name.setComponentID("preset.save.name");
    place(name, { 20, 66, 350, 32 });
    place(type, { 390, 66, 350, 32 });
    place(authorCaption, { 20, 111, 330, 17 });
    place(bankCaption, { 390, 111, 330, 17 });
    place(author, { 20, 130, 350, 32 });
    place(bank, { 390, 130, 350, 32 });
    place(characterCaption, { 20, 175, 330, 17 });
    place(genreCaption, { 390, 175, 330, 17 });
    place(character, { 20, 194, 350, 32 });
    place(genre, { 390, 194, 350, 32 });
    place(tagsCaption, { 20, 239, 700, 17 });
    place(tags, { 20, 258, 720, 32 });
    place(descriptionCaption, { 20, 303, 700, 17 });
    description.setMultiLine(true);
    place(description, { 20, 322, 720, 82 });
    place(brightnessCaption, { 20, 417, 205, 17 });
    place(motionCaption, { 260, 417, 205, 17 });
    place(cpuCaption, { 500, 417, 150, 17 });
    place(mpeCaption, { 665, 417, 75, 17 });
    // Only the style is set here; range, text box and start value come from the editor's
    // setupDrawerCallbacks. The sliders sit 21 below their captions, 438 against 417.
    for (auto* slider : { &brightness, &motion, &cpu })
        slider->setSliderStyle(juce::Slider::LinearHorizontal);
    place(brightness, { 20, 438, 205, 34 });
    place(motion, { 260, 438, 205, 34 });
    place(cpu, { 500, 438, 150, 34 });
    place(mpe, { 665, 438, 75, 34 });
    place(dependenciesCaption, { 20, 486, 700, 17 });
    place(dependencies, { 20, 507, 720, 65 });
    place(locateMissing, { 20, 582, 170, 30 });
    place(relinkFolder, { 202, 582, 170, 30 });
    // The button row ends at x 740 and y 694, the farthest a child reaches, so a drawer smaller
    // than that clips its controls.
    place(deletePreset, { 20, 660, 170, 34 });
    place(duplicate, { 202, 660, 135, 34 });
    save.setComponentID("preset.save.commit");
    place(save, { 423, 660, 145, 34 });
    place(close, { 580, 660, 160, 34 });
}

CompareDrawer::CompareDrawer()
{
    setComponentID("drawer.compare");
    caption(title, "COMPARE A/B + CONTROLLED RANDOM / MUTATE");
    place(title, { 24, 16, 680, 28 });
    place(status, { 24, 52, 892, 24 });
    const std::array<juce::TextButton*, 5> ab { &captureA, &restoreA, &captureB, &restoreB, &swap };
    const std::array<int, 5> abX { 24, 160, 306, 442, 590 };
    // The positions group the buttons: at 128 wide, the gap is 8 inside a pair (24 + 128 = 152,
    // next at 160), 18 between the A and B pairs, and 20 before SWAP.
    for (size_t i = 0; i < ab.size(); ++i)
        place(*ab[i], { abX[i], 92, 128, 34 });
    caption(seedCaption, "SEED");
    place(seedCaption, { 24, 156, 120, 17 });
    seed.setComponentID("preset.mutation.seed");
    place(seed, { 24, 176, 170, 32 });
    place(newSeed, { 204, 176, 112, 32 });
    caption(amountCaption, "AMOUNT");
    place(amountCaption, { 350, 156, 170, 17 });
    amount.setSliderStyle(juce::Slider::LinearHorizontal);
    place(amount, { 350, 174, 330, 36 });
    fixedSeed.setComponentID("preset.mutation.fixedSeed");
    place(fixedSeed, { 702, 176, 136, 32 });
    caption(locksCaption, "SECTION LOCKS");
    place(locksCaption, { 24, 238, 180, 17 });
    const std::array<const char*, 6> lockTexts { "LOCK OSC", "LOCK FILTER", "LOCK MOD", "LOCK FX", "LOCK PERF", "LOCK VOICE" };
    const std::array<juce::Rectangle<int>, 6> lockBounds { { { 24, 262, 125, 30 }, { 157, 262, 125, 30 },
                                                            { 290, 262, 125, 30 }, { 423, 262, 115, 30 },
                                                            { 546, 262, 130, 30 }, { 684, 262, 130, 30 } } };
    // Lock, text and rectangle share one index. The loop runs over locks, so a further lock needs
    // an entry in both tables, or the loop would read past their ends.
    for (size_t i = 0; i < locks.size(); ++i)
    {
        locks[i].setButtonText(lockTexts[i]);
        place(locks[i], lockBounds[i]);
    }
    place(randomize, { 24, 326, 190, 40 });
    place(mutate, { 224, 326, 190, 40 });
    close.setComponentID("compare.close");
    place(close, { 786, 414, 130, 36 });
}
} // namespace tembra::ui
