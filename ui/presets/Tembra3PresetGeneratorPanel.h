// Tembra3PresetGeneratorPanel: the PRESET GENERATOR page inside the preset
// browser drawer. The user picks a direction (type, character, motion, FX
// count, source engine, filter, first effect) and a seed; GENERATE 3 makes
// three reproducible variations with the seeded generator. Selecting one
// loads it as the current sound and auditions it through the processor's
// audition slots (a switch waits at most 350 ms for the engine to stop the
// previous phrase); SAVE PATCH hands it to the save form. [message]
#pragma once

#include "content/presets/generator/GeneratorPatch.h"
#include "content/presets/generator/GeneratorSettings.h"
#include "ui/presets/Tembra3PresetGeneratorArtwork.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <cstdint>
#include <functional>

class Tembra3AudioProcessor;

class Tembra3PresetGeneratorPanel : public juce::Component
{
public:
    enum class Option
    {
        type = 0,
        character,
        motion,
        fxSlots,
        sourceEngine,
        filter,
        firstEffect,
        count
    };
    static constexpr int optionCount = static_cast<int>(Option::count);
    static constexpr int variationCount = 3;
    static constexpr int radioGroup = 7001;

    explicit Tembra3PresetGeneratorPanel(Tembra3AudioProcessor& processor);
    ~Tembra3PresetGeneratorPanel() override;

    void paint(juce::Graphics& g) override;
    bool keyPressed(const juce::KeyPress& key) override;
    void resized() override;

    std::function<void()> onBack, onVariationLoaded, onClose;
    std::function<void(const tembra::preset::generator::Patch&)> onSaveRequested;

    void generate();
    void selectVariation(int index);
    void startAudition();
    // Every editor tick; acts only while a variation switch is pending.
    void updateAudition(double nowMs);
    // Ends the page's audition (and a pending switch) when one runs.
    void stopAudition();
    void savePatch();

    // The seed field as a generator seed (0..4294967295), written back clamped.
    std::uint32_t readSeed();
    tembra::preset::generator::Settings readSettings();

    // The editor's clock and, for headless editors, the root that counts as a screen.
    void setClock(std::function<double()> newClock) { clock = std::move(newClock); }
    void setHeadlessRoot(const juce::Component* root) noexcept;

    const tembra::preset::generator::Patch& getPatch(int index) const { return patches[static_cast<size_t>(index)]; }
    bool hasGeneratedResults() const noexcept { return hasResults; }
    bool isAuditioning() const noexcept { return auditioning; }
    bool isSwitching() const noexcept { return switchDeadlineMs != 0.0; }
    int getSelectedVariation() const noexcept { return selectedVariation; }
    juce::Rectangle<int> getVariationCard(int index) const { return variationCards[static_cast<size_t>(index)]; }
    juce::ComboBox& option(Option which) { return options[static_cast<size_t>(which)]; }

    juce::Label title, subtitle, status, seedCaption;
    std::array<juce::Label, optionCount> captions;
    std::array<juce::ComboBox, optionCount> options;
    juce::TextEditor seed;
    juce::TextButton back { "BACK TO BROWSER" }, reroll { "NEW SEED" }, generateButton { "GENERATE 3" },
        save { "SAVE PATCH" }, close { "CLOSE" };
    std::array<juce::TextButton, variationCount> results;
    Tembra3PresetGeneratorArtwork artwork;

private:
    void build();
    void optionChanged();
    bool pageShowing() const;
    double now() const;

    Tembra3AudioProcessor& processor;
    std::array<tembra::preset::generator::Patch, variationCount> patches;
    bool hasResults = false;
    bool auditioning = false;
    double switchDeadlineMs = 0.0;
    int selectedVariation = -1;
    std::array<juce::Rectangle<int>, variationCount> variationCards;
    std::function<double()> clock;
    const juce::Component* headlessRoot = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(Tembra3PresetGeneratorPanel)
};
