// The header's three drawers (preset save and manage, preset browser, compare
// with random / mutate): opening one closes the other two, a page change
// closes all three but a parked browser.
#include "ui/PluginEditor.h"

#include "plugin/processor/PluginProcessor.h"
#include "content/wavetables/Tembra3WavetableLibrary.h"
#include "ui/foundation/ShowingCheck.h"

namespace
{
// Maximum lengths in characters of the save drawer's text fields.
constexpr int nameLength = 64, authorLength = 64, bankLength = 48, characterLength = 48, genreLength = 48,
              tagsLength = 192, descriptionLength = 768;
} // namespace

// The handlers read isVisible() at click time, so each header button toggles its drawer. A parked
// browser counts as hidden, so its button brings it back instead of closing it.
void Tembra3AudioProcessorEditor::setupDrawerCallbacks()
{
    auto& d = presetSaveDrawer;
    d.name.setInputRestrictions(nameLength);
    d.author.setInputRestrictions(authorLength);
    d.bank.setInputRestrictions(bankLength);
    d.character.setInputRestrictions(characterLength);
    d.genre.setInputRestrictions(genreLength);
    d.tags.setInputRestrictions(tagsLength);
    d.description.setInputRestrictions(descriptionLength);
    d.description.setMultiLine(true, true);
    d.description.setReturnKeyStartsNewLine(true);
    d.description.setScrollbarsShown(true);
    for (auto* slider : { &d.brightness, &d.motion, &d.cpu })
    {
        // A new juce::Slider spans 0 to 10, so the range has to be set before the value: the other
        // way round 50 would be clamped to 10.
        slider->setRange(0.0, 100.0, 1.0);
        slider->setTextBoxStyle(juce::Slider::TextBoxRight, false, 42, 24);
        slider->setValue(50.0, juce::dontSendNotification);
    }
    d.locateMissing.setTooltip("Locate the first missing user wavetable and restore it under the dependency ID expected "
                               "by the preset.");
    d.relinkFolder.setTooltip("Scan a moved library folder recursively and repair exact filename matches for all "
                              "missing wavetable dependencies.");
    d.duplicate.setTooltip("Duplicate the selected v2 user preset without changing the loaded sound.");
    d.save.setTooltip("Save sound + metadata, or update metadata when managing an existing user preset.");

    // Forgetting the managed preset first makes this button open the drawer for a new save;
    // manageUserPreset is the path that opens it with an id set.
    saveButton.onClick = [this] {
        forgetManagedPreset();
        openPresetDrawer(!presetSaveDrawer.isVisible());
    };
    d.close.onClick = [this] {
        presetSaveDrawer.setVisible(false);
        forgetManagedPreset();
    };
    d.save.onClick = [this] { savePresetFromDrawer(); };
    setupPresetSaveDrawer();
    setupCreativePresetDrawer();
    presetButton.onClick = browseButton.onClick = [this] { openPresetBrowser(!presetBrowserDrawer.isVisible()); };
    compareButton.setTitle("Compare A and B");
    compareButton.onClick = [this] { openCreativePresetDrawer(!compareDrawer.isVisible()); };
}

void Tembra3AudioProcessorEditor::forgetManagedPreset()
{
    managedPresetId.clear();
    managingUserPreset = false;
}

// Closing drops the managed preset, opening keeps it, because manageUserPreset sets the id just
// before it calls here.
void Tembra3AudioProcessorEditor::openPresetDrawer(bool open)
{
    if (!open)
    {
        presetSaveDrawer.setVisible(false);
        forgetManagedPreset();
        updatePresetStatus(false);
        return;
    }
    // These closing calls return before the branches that call forgetManagedPreset, so an id set
    // by manageUserPreset survives them.
    openPresetBrowser(false);
    openCreativePresetDrawer(false);

    auto& d = presetSaveDrawer;
    populatePresetManageDrawer();
    presetSaveDrawer.setVisible(true);
    presetSaveDrawer.toFront(false);
    // JUCE expects a component to be on screen when it grabs keyboard focus, so a hidden editor
    // skips this step.
    if (tembra::ui::showing(d.name))
        d.name.grabKeyboardFocus();
    d.name.selectAll();
    updatePresetStatus(false); // DELETE follows the managed preset now
}

void Tembra3AudioProcessorEditor::manageUserPreset(const juce::String& presetId)
{
    // Both fields are set before the drawer opens, because openPresetDrawer fills it and refreshes
    // the preset status on the way.
    managedPresetId = presetId;
    managingUserPreset = true;
    openPresetDrawer(true);
}

void Tembra3AudioProcessorEditor::openPresetBrowser(bool open)
{
    auto& browser = presetBrowserDrawer;
    if (!open)
    {
        // The other drawers and page changes also call this on a browser that is closed already;
        // only one that is visible or parked has its browsing state remembered.
        if (browser.isVisible() || presetBrowserParked)
            browser.rememberPresetBrowser();
        presetBrowserParked = false;
        closePresetAuditions();
        browser.setVisible(false);
        return;
    }
    presetSaveDrawer.setVisible(false);
    forgetManagedPreset();
    // The two openers call each other, but just with false, and that branch returns before calling
    // back, so there is no endless loop.
    openCreativePresetDrawer(false);
    if (presetBrowserParked)
    {
        // Shown again as it was: no rescan, no restore.
        presetBrowserParked = false;
        browser.setVisible(true);
    }
    else
    {
        // A fresh opening refreshes the content first and restores the remembered browsing state
        // last, on top of it.
        refreshPresetBrowser(false);
        processor.getWavetableLibrary().refresh();
        browser.setVisible(true);
        browser.restorePresetBrowser();
    }
    browser.toFront(false);
    if (tembra::ui::showing(browser.search))
        browser.search.grabKeyboardFocus();
}

void Tembra3AudioProcessorEditor::parkPresetBrowser()
{
    // Hidden while its browsing state and audition stay alive.
    presetBrowserDrawer.setVisible(false);
    // The flag makes closeDrawersForPageChange leave the browser alone. Opening another drawer
    // still ends the parking, through openPresetBrowser(false), which clears the flag.
    presetBrowserParked = true;
}

void Tembra3AudioProcessorEditor::openCreativePresetDrawer(bool open)
{
    // Set ahead of both branches, so the button also goes out when another drawer or a page change
    // closes this one.
    compareButton.setToggleState(open, juce::dontSendNotification);
    if (!open)
    {
        compareDrawer.setVisible(false);
        return;
    }
    presetSaveDrawer.setVisible(false);
    forgetManagedPreset();
    openPresetBrowser(false);
    refreshCreativePresetStatus();
    compareDrawer.setVisible(true);
    compareDrawer.toFront(false);
    // RESTORE A when there is something to restore, else CAPTURE A.
    auto& focus = compareDrawer.restoreA.isEnabled() ? compareDrawer.restoreA : compareDrawer.captureA;
    if (tembra::ui::showing(focus))
        focus.grabKeyboardFocus();
}

void Tembra3AudioProcessorEditor::closeDrawersForPageChange()
{
    presetSaveDrawer.setVisible(false);
    forgetManagedPreset();
    if (!presetBrowserParked)
        openPresetBrowser(false);
    openCreativePresetDrawer(false);
}
