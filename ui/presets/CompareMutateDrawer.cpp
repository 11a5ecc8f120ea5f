// The compare and random / mutate drawer: two runtime compare slots for whole
// sounds and the preset manager's seeded RANDOMIZE and MUTATE with a seed
// field, an amount and six section locks. The manager does all sound work;
// the drawer reads its controls, keeps the seed and refreshes its line.
#include "ui/PluginEditor.h"

#include "plugin/processor/PluginProcessor.h"
#include "ui/foundation/Typography.h"

namespace
{
using Slot = Tembra3PresetManager::CompareSlot;
// The largest value a std::uint32_t holds. The seed field accepts ten digits, so a typed value can
// reach 9999999999, and seedFromText has to bring it back to this limit.
constexpr std::uint32_t largestSeed = 4294967295u;

// The seed field's text as a seed: empty or not a number reads as 0, and the
// result is clamped to 1..4294967295.
std::uint32_t seedFromText(const juce::String& text)
{
    // Read as 64 bits because ten digits can exceed 32 bits. An empty field gives 0, which the
    // next test lifts to 1.
    const auto value = text.trim().getLargeIntValue();
    if (value < 1)
        return 1;
    // Compared in 64 bits, before the narrowing cast below: 4294967296 cast directly would wrap to
    // 0, a seed this range excludes.
    if (value >= static_cast<juce::int64>(largestSeed))
        return largestSeed;
    return static_cast<std::uint32_t>(value);
}

// The field's text is the only place the seed is kept, so a new seed is written there and read
// back through currentMutationSeed.
void drawNewSeed(juce::TextEditor& field)
{
    // nextInt covers the full signed range and the cast keeps its bits, so -1 becomes 4294967295.
    // A 0 is turned into 1 because seedFromText would read it back as 1 anyway.
    auto seed = static_cast<std::uint32_t>(juce::Random::getSystemRandom().nextInt());
    if (seed == 0)
        seed = 1;
    // Sent without a change message: onTextChange would otherwise switch Fixed Seed on as if the
    // user had typed the number.
    field.setText(juce::String(seed), false);
}
} // namespace

// Sets the controls' fixed properties, then their handlers, then the first seed and status line.
// The handlers hold the processor's preset manager by reference, so it must outlive these buttons.
void Tembra3AudioProcessorEditor::setupCreativePresetDrawer()
{
    using Role = tembra::ui::style::ButtonRole;
    auto& d = compareDrawer;
    d.title.setFont(tembra::ui::style::font(15.0f, true));
    d.status.setJustificationType(juce::Justification::centredLeft);
    d.status.setMinimumHorizontalScale(0.72f);
    d.captureA.setComponentID("compare.captureA");
    d.restoreA.setComponentID("compare.restoreA");
    d.captureB.setComponentID("compare.captureB");
    d.restoreB.setComponentID("compare.restoreB");
    d.swap.setComponentID("compare.swap");
    d.newSeed.setComponentID("compare.newSeed");
    d.randomize.setComponentID("compare.randomize");
    d.mutate.setComponentID("compare.mutate");
    for (auto* button : { &d.captureA, &d.restoreA, &d.captureB, &d.restoreB, &d.swap, &d.newSeed, &d.randomize, &d.close })
        tembra::ui::style::setButtonRole(*button, Role::quiet);
    tembra::ui::style::setButtonRole(d.mutate, Role::primary);

    // Ten characters are just enough for 4294967295. Digits only, so a minus sign cannot be typed.
    d.seed.setInputRestrictions(10, "0123456789");
    d.amount.setRange(0.0, 100.0, 1.0);
    d.amount.setValue(25.0, juce::dontSendNotification);
    d.amount.setTextBoxStyle(juce::Slider::TextBoxRight, false, 54, 24);
    d.amount.setTextValueSuffix(" %");

    d.seed.setTooltip("Shows the last seed. Enter a seed or enable Fixed Seed to reuse it.");
    d.fixedSeed.setTooltip("Reuse the displayed seed for repeatable variations.");
    d.amount.setTooltip("Randomize explores a seeded tone palette. Mutate makes a smaller variation of the current sound.");
    for (auto& lock : d.locks)
        lock.setTooltip("Locked sections are never changed by Randomize or Mutate.");
    d.captureA.setTooltip("Capture the current sound into runtime Compare slot A.");
    d.captureB.setTooltip("Capture the current sound into runtime Compare slot B.");
    d.restoreA.setTooltip("Restore Compare A without loading another preset.");
    d.restoreB.setTooltip("Restore Compare B without loading another preset.");
    d.swap.setTooltip("Swap the stored A and B snapshots. The current sound is unchanged.");
    d.randomize.setTooltip("Explore related changes in waveform, tone, movement and space. Keeps the tuning, rhythm and "
                           "signal path.");
    d.mutate.setTooltip("Make a subtler variation around the current sound, with the same wavetable selections.");

    auto& manager = processor.getPresetManager();
    // The status refresh has to follow the capture, because it is what enables the slot's Restore
    // button.
    const auto capture = [this, &manager](Slot slot) {
        manager.captureCompareSnapshot(slot, true);
        refreshCreativePresetStatus();
        updatePresetStatus(false);
    };
    // A failed restore leaves the drawer and the preset status as they were; the repaint is needed
    // only once the sound has changed.
    const auto restore = [this, &manager](Slot slot) {
        if (!manager.restoreCompareSnapshot(slot))
            return;
        refreshCreativePresetStatus();
        updatePresetStatus(false);
        repaint();
    };
    d.captureA.onClick = [capture] { capture(Slot::A); };
    d.captureB.onClick = [capture] { capture(Slot::B); };
    d.restoreA.onClick = [restore] { restore(Slot::A); };
    d.restoreB.onClick = [restore] { restore(Slot::B); };
    // Swapping is allowed with one slot empty, so the Restore buttons have to be set again
    // afterwards.
    d.swap.onClick = [this, &manager] {
        manager.swapCompareSnapshots();
        refreshCreativePresetStatus();
        updatePresetStatus(false);
    };
    // Fixed Seed keeps its state here. If it is on, the next run uses the number just drawn.
    d.newSeed.onClick = [this] { drawNewSeed(compareDrawer.seed); };
    // Only a user's edit fires this: a typed seed is reused from now on.
    d.seed.onTextChange = [this] { compareDrawer.fixedSeed.setToggleState(true, juce::dontSendNotification); };
    d.randomize.onClick = [this] { runControlledMutation(true); };
    d.mutate.onClick = [this] { runControlledMutation(false); };
    d.close.onClick = [this] {
        compareButton.setToggleState(false, juce::dontSendNotification);
        compareDrawer.setVisible(false);
    };

    drawNewSeed(d.seed);
    refreshCreativePresetStatus();
}

// Reads both slots afresh instead of tracking them, so it has to be called after a capture or swap
// for the texts and buttons to match the manager.
void Tembra3AudioProcessorEditor::refreshCreativePresetStatus()
{
    const auto& manager = processor.getPresetManager();
    const bool a = manager.hasCompareSnapshot(Slot::A);
    const bool b = manager.hasCompareSnapshot(Slot::B);
    auto& d = compareDrawer;
    d.status.setText(juce::String("COMPARE  |  A: ") + (a ? "CAPTURED" : "EMPTY") + "  |  B: " + (b ? "CAPTURED" : "EMPTY")
                         + "  |  snapshots are runtime-only",
                     juce::dontSendNotification);
    d.restoreA.setEnabled(a);
    d.restoreB.setEnabled(b);
    // One filled slot is enough, as a swap then moves that snapshot to the other side.
    d.swap.setEnabled(a || b);
    compareButton.setTooltip(juce::String("Compare captured sounds. A: ") + (a ? "captured" : "empty")
                             + ", B: " + (b ? "captured" : "empty") + ". Open Capture / Restore controls.");
}

// Can differ from what the field displays: an empty field counts as 1 and 9999999999 as
// 4294967295.
std::uint32_t Tembra3AudioProcessorEditor::currentMutationSeed() const
{
    return seedFromText(compareDrawer.seed.getText());
}

// Runs one variation, RANDOMIZE when the flag is true and MUTATE otherwise. Slot A is filled only
// when empty, while B is overwritten by each run that changes something, so after several runs the
// user compares the starting sound with the latest result.
void Tembra3AudioProcessorEditor::runControlledMutation(bool randomize)
{
    auto& manager = processor.getPresetManager();
    auto& d = compareDrawer;
    // A keeps the sound from before the first variation.
    if (!manager.hasCompareSnapshot(Slot::A))
        manager.captureCompareSnapshot(Slot::A, true);
    // The lock's position is its meaning to the manager, so the order of the drawer's six lock
    // buttons must match the order applyControlledMutation expects.
    std::array<bool, 6> locks {};
    for (size_t i = 0; i < locks.size(); ++i)
        locks[i] = d.locks[i].getToggleState();

    auto seed = currentMutationSeed();
    // The new seed goes into the field before it is used, so the field afterwards shows the seed
    // that made this sound, and turning on Fixed Seed then reuses it.
    if (!d.fixedSeed.getToggleState())
    {
        // A fresh seed that differs from the one shown.
        const auto shown = seed;
        // Compares seeds as read, not as text: with an empty field the shown seed is 1, so a drawn
        // 1 is rejected. A repeat is so rare that one pass is nearly always enough.
        do
        {
            drawNewSeed(d.seed);
            seed = currentMutationSeed();
        } while (seed == shown);
    }
    // The amount goes over in percent, 25 for the default and not 0.25.
    const int changed = manager.applyControlledMutation(seed, static_cast<float>(d.amount.getValue()), randomize, locks);
    if (changed < 1)
        return; // the manager says it made no changes; B keeps what it had
    manager.captureCompareSnapshot(Slot::B, false); // quietly: the result text stays
    refreshCreativePresetStatus();
    updatePresetStatus(false);
    repaint();
}
