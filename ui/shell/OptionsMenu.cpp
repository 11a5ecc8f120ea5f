// The OPTIONS menu: every editor-wide command and preference, built fresh on
// each opening and shown asynchronously; its result does nothing once the
// editor is gone. Preferences confirm in the header status line.
#include "ui/PluginEditor.h"

#include "plugin/processor/PluginProcessor.h"
#include "services/updates/UpdateService.h"
#include "ui/TextAndLanguageMenu.h"
#include "ui/dialogs/Tembra3DiagnosticsPanel.h"
#include "ui/dialogs/Tembra3PerformanceOptionsPanel.h"
#include "ui/foundation/I18n.h"
#include "ui/foundation/Tembra3SkinRegistry.h"
#include "ui/foundation/Typography.h"
#include "ui/shell/ComponentSearch.h"
#include "ui/shell/StandaloneAudioSettings.h"
#include "ui/vector/Tembra3MidiXYPanel.h"

#include <array>

namespace
{
// Maps menu item IDs to editor actions. buildToolsMenu() reads the current options to set ticks
// and enabled states, and toolsMenuChosen() turns the chosen ID back into an action. Groups such
// as skins or frame rates use a first ID plus an index, so both methods must agree on the base and
// the order of the entries. The result handler holds only a weak reference to the editor, because
// the menu outlives the call that opens it.
enum Item
{
    undo = 1,
    redo = 2,
    presetBrowser = 3,
    presetDrawer = 4,
    modMatrix = 5,
    compare = 6,
    updates = 8,
    visualQualityFirst = 20, // 20..24
    vectorAtmosphereFirst = 30, // 30..32
    lfoAnimation = 33,
    tooltips = 34,
    engineQualityFirst = 40, // 40 follows the preset, 41..43 ECO, NORMAL, HIGH
    performanceOptionsItem = 80,
    panic = 81,
    clearFx = 82,
    helpDiagnostics = 83,
    updateCheckAtStartup = 84,
    skinFirst = 90, // 90..104
    frameRateFirst = 700, // 700..706
    midiXY = 750,
    exportPack = 1100,
    importPack = 1101,
    fitToScreenItem = 1102,
    showTitleBar = 1103,
    minimiseWindow = 1104,
    closeWindow = 1105,
    audioSettings = 1106
};

// The position gives the menu ID and the value is what gets stored: ID 703 stands for 60. The 0 at
// the front is the automatic setting.
constexpr std::array<int, 7> frameRates { 0, 15, 30, 60, 120, 144, 240 };
const juce::Identifier visualFpsId { "uiVisualFps" };

// Indexed by the stored quality level, like the status texts below; a new level needs an entry in
// both arrays and a wider ID range.
constexpr const char* visualQualityNames[] = { "Off - static interface", "Eco", "Full", "Ultra", "Outstanding" };
constexpr const char* visualQualityStatus[] = { "VISUAL FEEDBACK OFF", "VISUAL FEEDBACK: ECO", "VISUAL FEEDBACK: FULL",
                                                 "VISUAL FEEDBACK: ULTRA", "VISUAL FEEDBACK: OUTSTANDING" };
constexpr const char* vectorAtmosphereNames[] = { "Vector: soft mist", "Vector: animated corner halos",
                                                  "Vector: cursor trail" };

// A header button's action, as a click would run it.
void press(juce::Button& button)
{
    // An unset onClick is an empty std::function, and calling that would throw.
    if (button.onClick)
        button.onClick();
}
} // namespace

juce::PopupMenu Tembra3AudioProcessorEditor::buildToolsMenu()
{
    auto& options = processor.getProjectOptions();
    auto& history = processor.getUndoManager();
    juce::PopupMenu menu;
    // Its own window otherwise draws with the process's default look-and-feel,
    // which shows the items untranslated.
    menu.setLookAndFeel(&getLookAndFeel());
    // The step's name is shown as it was recorded.
    menu.addItem(undo, tembra::ui::i18n::format("Undo %1", { history.getUndoDescription() }), history.canUndo());
    menu.addItem(redo, tembra::ui::i18n::format("Redo %1", { history.getRedoDescription() }), history.canRedo());
    menu.addSeparator();

    // One pack export or import per editor at a time.
    const auto packIdle = [this](const char* id) {
        // The item follows the drawer's own button: it is disabled when that button is missing or
        // disabled, or while a pack operation is running.
        auto* button = tembra::ui::findDescendant(presetBrowserDrawer, id);
        return button != nullptr && button->isEnabled() && !portablePackBusy;
    };
    juce::PopupMenu presets;
    presets.addItem(presetBrowser, "Open preset browser");
    presets.addItem(presetDrawer, "Save / manage user preset");
    presets.addItem(exportPack, "Export current preset with wavetables...", packIdle("preset.portable.export"));
    presets.addItem(importPack, "Import portable preset pack...", packIdle("preset.portable.import"));
    presets.addItem(compare, "Compare A/B + Random / Mutate");
    menu.addSubMenu("Presets", presets);

    juce::PopupMenu sound;
    sound.addItem(modMatrix, "Open full modulation matrix");
    sound.addItem(performanceOptionsItem, "Performance / Options");
    sound.addItem(midiXY, "MIDI XY");
    sound.addItem(panic, "Panic - stop notes and clear FX");
    sound.addItem(clearFx, "Clear FX tails / holds");
    juce::PopupMenu quality;
    // A negative override means the preset decides. The item offset is the override plus one, so
    // -1 ticks item 40 and 2 ticks item 43.
    const int engineOverride = options.getEngineQualityOverride();
    quality.addItem(engineQualityFirst, "Use preset quality", true, engineOverride < 0);
    quality.addItem(engineQualityFirst + 1, "Force ECO 1x - all presets", true, engineOverride == 0);
    quality.addItem(engineQualityFirst + 2, "Force NORMAL 2x - all presets", true, engineOverride == 1);
    quality.addItem(engineQualityFirst + 3, "Force HIGH 4x - all presets", true, engineOverride == 2);
    sound.addSubMenu("Engine quality", quality);
    menu.addSubMenu("Sound and MIDI", sound);

    juce::PopupMenu appearance;
    appearance.addItem(fitToScreenItem, "Fit interface to current screen", true, fitToScreen);
    // The cast gives null when there is no standalone document window, and the Window submenu is
    // then left out, as it is with a native title bar.
    if (auto* window = dynamic_cast<juce::DocumentWindow*>(standaloneWindow()); window != nullptr && !window->isUsingNativeTitleBar())
    {
        juce::PopupMenu windowMenu;
        windowMenu.addItem(showTitleBar, "Show title bar", true, titleBarShown);
        // The framework keeps these on the title bar; here they stay reachable without it.
        windowMenu.addItem(audioSettings, "Audio / MIDI settings...", tembra::ui::standalone::canOpenAudioSettings());
        windowMenu.addSeparator();
        windowMenu.addItem(minimiseWindow, "Minimize");
        windowMenu.addItem(closeWindow, "Close window");
        appearance.addSubMenu("Window", windowMenu);
    }
    juce::PopupMenu skins;
    const auto skinNames = Tembra3SkinRegistry::names();
    // The registry position doubles as the skin index, so toolsMenuChosen() gets it back by
    // subtracting skinFirst.
    for (int i = 0; i < skinNames.size(); ++i)
        skins.addItem(skinFirst + i, skinNames[i], true, i == currentSkinIndex);
    appearance.addSubMenu("Skin", skins);
    appearance.addSubMenu("A+ / Text size", tembra::ui::menus::textSizeMenu());
    appearance.addSubMenu("Language", tembra::ui::menus::languageMenu());

    juce::PopupMenu visual;
    const int level = options.getUiVisualQuality();
    for (int i = 0; i < 5; ++i)
        visual.addItem(visualQualityFirst + i, visualQualityNames[i], true, level == i);
    juce::PopupMenu frameRate;
    // The rate itself is stored, not its position. A missing property reads as 0 and ticks the
    // automatic entry; a value outside the table ticks nothing.
    const int fps = static_cast<int>(uiState().getProperty(visualFpsId, 0));
    for (size_t i = 0; i < frameRates.size(); ++i)
        frameRate.addItem(frameRateFirst + static_cast<int>(i),
                          i == 0 ? juce::String("Automatic / monitor refresh") : juce::String(frameRates[i]) + " FPS", true,
                          fps == frameRates[i]);
    visual.addSubMenu("Frame rate", frameRate);
    visual.addSeparator();
    // A bit mask, so several effects can be on together: 5 ticks the first and third entries.
    const int atmosphere = options.getUiVectorAtmosphere();
    for (int bit = 0; bit < 3; ++bit)
        visual.addItem(vectorAtmosphereFirst + bit, vectorAtmosphereNames[bit], true, (atmosphere & (1 << bit)) != 0);
    visual.addSeparator();
    visual.addItem(lfoAnimation, "LFO: animate while playing", true, options.getUiLfoAnimation());
    visual.addItem(tooltips, "Tooltips and value bubbles", true, options.getUiTooltipsEnabled());
    appearance.addSubMenu("Visual feedback", visual);
    menu.addSubMenu("Appearance", appearance);

    juce::PopupMenu help;
    help.addItem(updates, "Updates / installer");
    // Added as disabled, so it only displays the automatic setting and can't be chosen.
    help.addItem(updateCheckAtStartup, "Check for updates at startup", false,
                 processor.getUpdateService().snapshot().automatic);
    help.addItem(helpDiagnostics, tembra::ui::i18n::language() == "pl" ? "Pomoc / diagnostyka" : "Help / diagnostics");
    menu.addSubMenu("Help and updates", help);
    return menu;
}

// The handler captures a safe pointer instead of this, which turns a result arriving after the
// editor's deletion into a no-op.
std::function<void(int)> Tembra3AudioProcessorEditor::toolsMenuResultHandler()
{
    juce::Component::SafePointer<Tembra3AudioProcessorEditor> safe(this);
    return [safe](int result) {
        if (safe != nullptr)
            safe->toolsMenuChosen(result);
    };
}

void Tembra3AudioProcessorEditor::showToolsMenu()
{
    buildToolsMenu().showMenuAsync(juce::PopupMenu::Options().withTargetComponent(&optionsButton).withStandardItemHeight(28),
                                   toolsMenuResultHandler());
}

// ID ranges are tested before the switch, and each one that matches returns. The switch is left
// with the single items; an ID without a case does nothing.
void Tembra3AudioProcessorEditor::toolsMenuChosen(int result)
{
    // Zero is the result of a menu dismissed without a choice.
    if (result == 0)
        return;
    auto& options = processor.getProjectOptions();

    if (result >= frameRateFirst && result < frameRateFirst + static_cast<int>(frameRates.size()))
    {
        // Passing no undo manager keeps the preference out of the undo history. ID 704 stores
        // frameRates[4], which is 120.
        uiState().setProperty(visualFpsId, frameRates[static_cast<size_t>(result - frameRateFirst)], nullptr);
        applyVisualQuality();
        return;
    }
    // An empty result means the ID isn't a text size or language item that could be applied, and
    // the tests go on.
    if (const auto status = tembra::ui::menus::applyTextAndLanguageItem(result, *this))
    {
        // Recording the revisions this change has just reached keeps a later comparison in this
        // editor from taking it for a new one.
        seenTextSizeRevision = tembra::ui::typography::state().revision;
        seenLanguageRevision = tembra::ui::i18n::revision();
        showActionStatus(status->text, status->failed);
        inspectorHost.repaint();
        return;
    }
    // Without this return such an ID would carry on into the range tests and the switch below.
    if (result >= tembra::ui::menus::firstLanguage && result < frameRateFirst)
        return; // a language beyond the catalogue

    // The upper limit comes from the registry, so it grows with the number of skins listed in the
    // menu.
    if (result >= skinFirst && result < skinFirst + Tembra3SkinRegistry::names().size())
    {
        // Stored first, so other open editors follow on their next check.
        options.setUiSkinIndex(result - skinFirst);
        applySkin(result - skinFirst);
        return;
    }
    if (result >= engineQualityFirst && result <= engineQualityFirst + 3)
    {
        // Reverses the offset used when building the menu: ID 40 gives -1, follow the preset, and
        // ID 43 gives 2, HIGH.
        options.setEngineQualityOverride(result - engineQualityFirst - 1);
        updateVisualFeedback();
        refreshEngineQualityControl();
        juce::String text = "QUALITY: FOLLOW PRESET";
        if (result != engineQualityFirst)
        {
            // The chooser is read after refreshEngineQualityControl(), so the status can quote its
            // current text. If it isn't found, the message ends after the colon.
            auto* chooser = dynamic_cast<juce::ComboBox*>(tembra::ui::findInPages(inspectorHost, pageTabs, "routing.engineQuality"));
            text = "QUALITY OVERRIDE: " + (chooser != nullptr ? chooser->getText() : juce::String());
        }
        showActionStatus(text, false);
        return;
    }
    if (result >= visualQualityFirst && result < visualQualityFirst + 5)
    {
        options.setUiVisualQuality(result - visualQualityFirst);
        applyVisualQuality();
        showActionStatus(visualQualityStatus[result - visualQualityFirst], false);
        return;
    }
    if (result >= vectorAtmosphereFirst && result < vectorAtmosphereFirst + 3)
    {
        // The XOR flips one effect and keeps the others: with a mask of 5, ID 31 gives 5 ^ 2 = 7,
        // and choosing it again returns to 5.
        options.setUiVectorAtmosphere(options.getUiVectorAtmosphere() ^ (1 << (result - vectorAtmosphereFirst)));
        repaint();
        return;
    }

    switch (result)
    {
        // Undo and redo run the header buttons' own handlers, so menu and buttons share one path.
        case undo: press(undoButton); break;
        case redo: press(redoButton); break;
        case presetBrowser: openPresetBrowser(true); break;
        case presetDrawer:
            // The managed preset is dropped before the drawer opens, so the opening doesn't start
            // with one still set.
            forgetManagedPreset();
            openPresetDrawer(true);
            break;
        case modMatrix:
            // Chooser IDs are the tab number plus one, since a ComboBox keeps 0 for no selection.
            // The synchronous notification lets the page change finish before the view is selected
            // on the next line.
            pageChooser.setSelectedId(static_cast<int>(Tab::modulation) + 1, juce::sendNotificationSync);
            selectModulationView(2);
            break;
        case compare: openCreativePresetDrawer(true); break;
        case updates: press(updatesButton); break;
        case performanceOptionsItem: press(performanceButton); break;
        case panic: processor.requestPanic(); break;
        case clearFx: processor.requestClearFx(); break;
        case helpDiagnostics:
            // The other drawers and panels are closed first, and this happens even if there is no
            // diagnostics panel to show.
            openPresetBrowser(false);
            presetSaveDrawer.setVisible(false);
            forgetManagedPreset();
            openCreativePresetDrawer(false);
            hideServicePanels();
            if (diagnosticsPanel != nullptr)
            {
                // Refreshed while still hidden, so the panel appears with current content.
                diagnosticsPanel->refresh();
                diagnosticsPanel->setVisible(true);
                diagnosticsPanel->toFront(true);
            }
            break;
        case lfoAnimation:
            options.setUiLfoAnimation(!options.getUiLfoAnimation());
            updateVisualFeedback();
            repaint();
            break;
        case tooltips:
            options.setUiTooltipsEnabled(!options.getUiTooltipsEnabled());
            applyTooltipPreference();
            break;
        case midiXY: showMidiXYPanel(); break;
        case exportPack:
        case importPack:
            // The button is looked up again instead of being kept from buildToolsMenu(), because
            // the menu is asynchronous and the drawer's content may have changed since.
            if (auto* button = dynamic_cast<juce::Button*>(tembra::ui::findDescendant(
                    presetBrowserDrawer, result == exportPack ? "preset.portable.export" : "preset.portable.import")))
                press(*button);
            break;
        case fitToScreenItem: setUiFitToScreen(); break;
        case showTitleBar: toggleStandaloneTitleBar(); break;
        case audioSettings: tembra::ui::standalone::openAudioSettings(); break;
        case minimiseWindow:
        case closeWindow:
            // The window is fetched again at this point; if there is none by now, nothing happens.
            if (auto* window = dynamic_cast<juce::DocumentWindow*>(standaloneWindow()))
            {
                // Closing goes through closeButtonPressed(), the same handler as the title bar's
                // close button, so the window class decides what closing means.
                if (result == minimiseWindow)
                    window->setMinimised(true);
                else
                    window->closeButtonPressed();
            }
            break;
        default: break;
    }
}
