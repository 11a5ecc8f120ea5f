// The two drawers whose places the editor's layout pass fixes: preset save
// and manage, and compare with controlled random / mutate. Each is a hidden
// component with its controls; layout() puts every child at its drawer
// coordinates. What the controls do belongs to the preset pages.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <vector>

namespace tembra::ui
{
// A drawer: a plain panel fill behind its children; clicks between the
// children stop at the drawer.
class EditorDrawer : public juce::Component
{
public:
    void paint(juce::Graphics& g) override;
    // Places every child at its rectangle (drawer coordinates).
    void layout();

protected:
    void place(juce::Component& child, juce::Rectangle<int> bounds, bool visible = true);

private:
    std::vector<std::pair<juce::Component*, juce::Rectangle<int>>> placements;
};

class PresetManageDrawer : public EditorDrawer
{
public:
    PresetManageDrawer();

    juce::Label title, nameCaption, typeCaption, authorCaption, bankCaption, characterCaption, genreCaption, tagsCaption,
        descriptionCaption, brightnessCaption, motionCaption, cpuCaption, mpeCaption, dependenciesCaption;
    juce::TextEditor name, author, bank, character, genre, tags, description;
    juce::ComboBox type;
    juce::Slider brightness, motion, cpu;
    juce::ToggleButton mpe { "MPE" };
    juce::Label dependencies;
    juce::TextButton locateMissing { "LOCATE MISSING" }, relinkFolder { "RELINK FOLDER" },
        deletePreset { "DELETE USER PRESET" }, duplicate { "DUPLICATE" }, save { "SAVE PRESET" }, close { "CLOSE" };
};

class CompareDrawer : public EditorDrawer
{
public:
    CompareDrawer();

    juce::Label title, status, seedCaption, amountCaption, locksCaption;
    juce::TextButton captureA { "CAPTURE A" }, restoreA { "RESTORE A" }, captureB { "CAPTURE B" },
        restoreB { "RESTORE B" }, swap { "SWAP A/B" };
    juce::TextEditor seed;
    juce::TextButton newSeed { "NEW SEED" };
    juce::ToggleButton fixedSeed { "FIXED SEED" };
    juce::Slider amount;
    std::array<juce::ToggleButton, 6> locks;
    juce::TextButton randomize { "RANDOMIZE" }, mutate { "MUTATE" }, close { "CLOSE" };
};
} // namespace tembra::ui
