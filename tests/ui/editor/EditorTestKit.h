// The editor test kit: a real processor with a real editor opened the way a
// host opens it, a clock the test moves, lookup of controls by component ID,
// the bounds of every control on the canvas, and pictures of the editor at a
// pinned typeface compared with reviewed golden PNGs (see LookAndFeelTestKit).
#pragma once

#include "plugin/processor/PluginProcessor.h"
#include "tests/support/ScratchUserDataFolder.h"
#include "tests/ui/LookAndFeelTestKit.h"
#include "ui/PluginEditor.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>

namespace tembra::test::editor
{
// Source numbers of a modulation route, as its parameters store them.
namespace routeSource
{
inline constexpr int none = 0, lfo1 = 1, env2 = 3, velocity = 5, macro1 = 8, macro2 = 9, macro3 = 10, pitchBend = 22;
}

// A scratch user data folder, as a base class constructed before the fixture's
// processor, so its preset manager sees only this folder.
struct OwnUserData
{
    ScratchUserDataFolder scratch;
};

// Milliseconds that move only when the test says so.
struct FakeClock
{
    double nowMs = 1000.0;
    void advance(double ms) noexcept { nowMs += ms; }
};

class EditorFixture : public ::testing::Test
{
protected:
    EditorFixture();
    ~EditorFixture() override;

    // Opens the editor as a host does (createEditorIfNeeded) on the current
    // state, with the fixture's clock installed.
    Tembra3AudioProcessorEditor& open();
    void close();
    bool isOpen() const noexcept { return editor != nullptr; }

    // The root of the parameter state, where the UI options live.
    juce::ValueTree uiState() { return processor->getParameterState().state; }
    // Renders and plays blocks of the processor (prepared at 48 kHz, 256).
    void prepare();
    void renderBlocks(int count, juce::MidiBuffer midi = {});

    // The first component in the editor's tree with that ID.
    juce::Component* find(const juce::String& componentId) const;
    // Clicks the button with that ID as a user would (its click callback).
    void click(const juce::String& componentId);
    // Whether the component with that ID exists and is visible.
    bool visible(const juce::String& componentId) const;
    // Bounds (in their parents) of every component in the canvas layer with a
    // component ID, keyed by it.
    std::map<juce::String, juce::Rectangle<int>> placedBounds() const;
    // The whole editor at logical scale 1, at the pinned typeface.
    juce::Image picture();

    // Every editor test paints with the pinned fonts, so text one test lays
    // out with the system's fonts never reaches another test's pictures.
    lookandfeel::PinnedFontScope pinnedFonts;
    std::unique_ptr<Tembra3AudioProcessor> processor;
    std::unique_ptr<Tembra3AudioProcessorEditor> editor;
    FakeClock clock;
    bool prepared = false;
};

juce::Component* findById(juce::Component& root, const juce::String& componentId);
// The item IDs of a combo box in menu order (separators left out).
juce::Array<int> itemIds(const juce::ComboBox& combo);
} // namespace tembra::test::editor
