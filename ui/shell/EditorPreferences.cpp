// Skin, visual quality and tooltip preferences applied to the whole editor.
// They live in the processor's state; these operations only show them.
#include "ui/PluginEditor.h"

#include "plugin/processor/PluginProcessor.h"
#include "ui/foundation/I18n.h"
#include "ui/foundation/Tembra3SkinRegistry.h"
#include "ui/home/Tembra3Dashboard.h"
#include "ui/shell/LatePageContent.h"

namespace
{
// Labels take the look-and-feel's text colour; text editors the skin's primary text.
void recolour(juce::Component& component, juce::Colour primaryText)
{
    // A label's own colour wins over the look-and-feel's, so dropping it lets the lookup fall
    // through to the current skin, now and after later skin changes.
    if (auto* label = dynamic_cast<juce::Label*>(&component))
        label->removeColour(juce::Label::textColourId);
    else if (auto* text = dynamic_cast<juce::TextEditor*>(&component))
    {
        // Text already typed keeps the colour it was inserted with, so it is recoloured here; the
        // colour ID covers text added later.
        text->applyColourToAllText(primaryText);
        text->setColour(juce::TextEditor::textColourId, primaryText);
    }
    for (auto* child : component.getChildren())
        recolour(*child, primaryText);
}

// Touches only sliders that carry the tembraDragValuePopup property; the others keep whatever
// popup setting they have.
void applyValuePopups(juce::Component& component, bool enabled)
{
    if (auto* slider = dynamic_cast<juce::Slider*>(&component);
        slider != nullptr && static_cast<bool>(slider->getProperties().getWithDefault("tembraDragValuePopup", false)))
    {
        // The popup shows on drag but not on hover, and with a null parent it gets its own desktop
        // window, so the editor's edges do not clip it.
        slider->setPopupDisplayEnabled(enabled, false, nullptr, 2000);
        slider->getProperties().set("tembraValuePopupEnabled", enabled);
    }
    for (auto* child : component.getChildren())
        applyValuePopups(*child, enabled);
}
} // namespace

// A page built after applySkin and applyTooltipPreference has missed both of their walks, so this
// repeats them for the new subtree with the values the caller passes in.
void tembra::ui::adoptLatePageContent(juce::Component& content, juce::Colour primaryText, bool valuePopups)
{
    recolour(content, primaryText);
    applyValuePopups(content, valuePopups);
}

void Tembra3AudioProcessorEditor::applySkin(int skinIndex)
{
    // An index outside the range lands on the nearest end: 20 becomes 14 and -3 becomes 0.
    currentSkinIndex = juce::jlimit(0, 14, skinIndex);
    lookAndFeel.setSkin(Tembra3SkinRegistry::fromIndex(currentSkinIndex));
    if (dashboard != nullptr)
        getDashboard().setSkin(Tembra3SkinRegistry::fromIndex(currentSkinIndex));
    // Read after setSkin, because the tabs, texts and drawers below all take their colours from
    // the new palette.
    const auto& palette = lookAndFeel.getPalette();
    for (int tab = 0; tab < pageTabs.getNumTabs(); ++tab)
        pageTabs.setTabBackgroundColour(tab, palette.panelRaised);

    recolour(*this, palette.text);
    // A tabbed component parents only its current page, so a walk down from the editor misses the
    // rest. A page reached both ways just gets the same colours twice.
    for (int tab = 0; tab < pageTabs.getNumTabs(); ++tab)
        if (auto* content = pageTabs.getTabContentComponent(tab))
            recolour(*content, palette.text);

    presetSaveDrawer.repaint();
    presetBrowserDrawer.applyPalette(palette);
    compareDrawer.repaint();

    using tembra::ui::i18n::setPlaceholder;
    const auto dim = palette.textMuted;
    setPlaceholder(presetSaveDrawer.name, "Preset name", dim);
    setPlaceholder(presetSaveDrawer.author, "Author", dim);
    setPlaceholder(presetSaveDrawer.bank, "Bank", dim);
    setPlaceholder(presetSaveDrawer.character, "Character", dim);
    setPlaceholder(presetSaveDrawer.genre, "Genre", dim);
    setPlaceholder(presetSaveDrawer.tags, "space separated tags", dim);
    setPlaceholder(presetSaveDrawer.description, "Describe the preset...", dim);

    // Sent once the new colours are in place, since components react to it at once in
    // lookAndFeelChanged.
    sendLookAndFeelChange();
    repaint();
}

void Tembra3AudioProcessorEditor::syncSkinFromProcessor()
{
    const int stored = processor.getProjectOptions().getUiSkinIndex();
    if (stored != currentSkinIndex)
        applySkin(stored);
}

void Tembra3AudioProcessorEditor::applyVisualQuality()
{
    // Stored before the pass below runs: timerCallback compares this member with the option and
    // would otherwise restart the timer on each tick.
    visualQuality = processor.getProjectOptions().getUiVisualQuality();
    processor.setVisualTelemetryEnabled(visualQuality > 0);
    startTimerHz(tembra::ui::visualRefreshHz(*this, uiState(), visualQuality));
    updateVisualFeedback();
}

void Tembra3AudioProcessorEditor::applyTooltipPreference()
{
    // timerCallback compares this copy with the option, so the walks below run on a change and not
    // on each tick.
    tooltipsApplied = processor.getProjectOptions().getUiTooltipsEnabled();
    if (tooltipWindow != nullptr && !tooltipsApplied)
        tooltipWindow->hideTip();
    applyValuePopups(*this, tooltipsApplied);
    for (int tab = 0; tab < pageTabs.getNumTabs(); ++tab)
        if (auto* content = pageTabs.getTabContentComponent(tab))
            applyValuePopups(*content, tooltipsApplied);
}
