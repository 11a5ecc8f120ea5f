// Page and workspace navigation of the editor: which of the 14 pages shows,
// which of the nine targets is on, the sub-page each target returns to, and
// the z-order of the page chrome beneath open drawers and panels.
#include "ui/PluginEditor.h"

#include "ui/filters/Tembra3FilterCircuitPanel.h"
#include "ui/foundation/ParameterDisplayBindings.h"
#include "ui/home/Tembra3Dashboard.h"
#include "ui/routing/FilterRoutingDialog.h"
#include "ui/routing/Tembra3FilterRoutingPanel.h"
#include "ui/sources/Tembra3WavetableBrowser.h"
#include "ui/vector/Tembra3MidiXYPanel.h"

namespace nav = tembra::ui::navigation;

namespace
{
// The id is the tab index plus one, as JUCE reserves 0 for no selection. The table order is just
// the menu order: "Modulation" has id 4 and opens tab 3.
struct PageChoice
{
    const char* text;
    int id;
};
constexpr PageChoice pageChoices[] = { { "Home", 1 },          { "Synth / Voice", 3 },     { "Tone / Character", 7 },
                                       { "Modulation", 4 },    { "FX Rack", 8 },           { "MSEG", 5 },
                                       { "Vector / Routing", 6 }, { "Macros / MIDI", 9 },  { "Wavetable", 2 },
                                       { "ARP / Sequencer", 10 }, { "Output / Finish", 11 }, { "Filters", 12 },
                                       { "Sources / Unison", 13 }, { "Perform / Voice", 14 } };

// Sent without notification: a notified toggle change would run the button's onClick and navigate
// again from within a refresh.
void setToggle(juce::Button& button, bool on)
{
    button.setToggleState(on, juce::dontSendNotification);
}
} // namespace

// Fills the page menu, hooks up the target buttons and view bars, and ends with a refresh that
// decides what is visible and lit. The previous and next handlers work out the current target when
// clicked, not when set up.
void Tembra3AudioProcessorEditor::setupDetailNavigation()
{
    pageChooser.clear(juce::dontSendNotification);
    for (const auto& choice : pageChoices)
        pageChooser.addItem(choice.text, choice.id);
    pageChooser.setComponentID("nav.editors");
    pageChooser.setTitle("Current page / all editors");
    pageChooser.setTextWhenNothingSelected("Select page");
    pageChooser.setTooltip("Current page. Choose any editor from this menu.");
    pageChooser.onChange = [this] {
        const int id = pageChooser.getSelectedId();
        if (id >= 1)
            showEditorPage(id - 1);
    };
    addChildComponent(pageChooser);

    // Index i pairs each button with nav::pages[i], the same pairing refreshNavigation uses to
    // light it, so targets, pages and keys must keep one order.
    for (std::size_t i = 0; i < detailNavigation.targets.size(); ++i)
        detailNavigation.targets[i].onClick = [this, i] { openWorkspace(nav::pages[i]); };
    detailNavigation.previous.onClick = [this] { openWorkspace(nav::steppedTarget(navigationPage(), -1)); };
    detailNavigation.next.onClick = [this] { openWorkspace(nav::steppedTarget(navigationPage(), 1)); };
    addAndMakeVisible(detailNavigation);

    for (std::size_t i = 0; i < sourceViewBar.size(); ++i)
        sourceViewBar.button(i).onClick = [this, i] { showSourceWorkspace(static_cast<int>(i), false); };
    performViewBar.button(0).onClick = [this] { showEditorPage(static_cast<int>(Tab::performance)); };
    performViewBar.button(1).onClick = [this] { showEditorPage(static_cast<int>(Tab::voiceKeyboard)); };
    vectorViewBar.button(0).onClick = [this] { showVectorWorkspace(true); };
    vectorViewBar.button(1).onClick = [this] { showVectorWorkspace(false); };
    // The first three buttons share the modulation tab. The page is shown first, because
    // showEditorPage calls setupModulationMatrix, and the view is chosen after that.
    for (std::size_t i = 0; i < 3; ++i)
        modulationViewBar.button(i).onClick = [this, i] {
            showEditorPage(static_cast<int>(Tab::modulation));
            selectModulationView(static_cast<int>(i));
        };
    modulationViewBar.button(3).onClick = [this] { showEditorPage(static_cast<int>(Tab::mseg)); };
    for (auto* bar : { &sourceViewBar, &performViewBar, &vectorViewBar, &modulationViewBar })
        addChildComponent(*bar);

    if (auto* browser = dynamic_cast<Tembra3WavetableBrowser*>(wavetableBrowser.get()))
        browser->onTargetOscillatorChanged = [this](int oscillator) { selectWorkspaceSource(oscillator); };

    characterView = 3;
    refreshNavigation();
}

void Tembra3AudioProcessorEditor::layoutNavigationBars()
{
    // Across the top of the page (page y 70), above the workspace sections.
    for (auto* bar : { &sourceViewBar, &performViewBar, &vectorViewBar, &modulationViewBar })
        bar->setBounds(20, 130, 1560, 28);
}

// The tab index alone is not enough: the vector scenes are shown on the home tab, and
// vectorWorkspaceActive tells them from the plain home page.
int Tembra3AudioProcessorEditor::navigationPage() const
{
    return nav::targetOfTab(pageTabs.getCurrentTabIndex(), vectorWorkspaceActive);
}

// The other navigation methods reach a page through here. It switches the vector workspace off,
// records the sub-page for openWorkspace to return to, changes the tab, closes the drawers and
// refreshes. An index outside the tabs changes nothing. View fields such as sourceSetupLayersView
// must be set before the call, because the refresh at the end reads them.
void Tembra3AudioProcessorEditor::showEditorPage(int tab)
{
    if (tab < 0 || tab >= pageTabs.getNumTabs())
        return;
    vectorWorkspaceActive = false;
    if (auto* home = dynamic_cast<Tembra3Dashboard*>(dashboard.get()))
        home->setVectorWorkspace(false);

    if (tab == static_cast<int>(Tab::performance) || tab == static_cast<int>(Tab::voiceKeyboard))
        performVoiceView = tab == static_cast<int>(Tab::voiceKeyboard);
    else if (tab == static_cast<int>(Tab::routing))
        vectorWorkspaceRemembered = false;
    else if (tab == static_cast<int>(Tab::modulation) || tab == static_cast<int>(Tab::mseg))
    {
        modulationMsegView = tab == static_cast<int>(Tab::mseg);
        if (!modulationMsegView)
            setupModulationMatrix(); // built on the page's first show
    }
    else if (tab == static_cast<int>(Tab::character) && characterView == 0)
    {
        // View 0 is replaced by 3 whenever the character page is opened; the other views stay as
        // they were.
        characterView = 3;
        resized();
    }

    pageTabs.setCurrentTabIndex(tab, true);
    closeDrawersForPageChange();
    refreshNavigation();
    resized();
}

// Targets 3, 5, 6 and 8 return to the sub-page last shown: after the voice keyboard page
// performVoiceView is true, so target 8 opens that page again. For the rest, the target number is
// used as the tab index.
void Tembra3AudioProcessorEditor::openWorkspace(int page)
{
    switch (page)
    {
        case 3:
            showEditorPage(modulationMsegView ? static_cast<int>(Tab::mseg) : static_cast<int>(Tab::modulation));
            break;
        case 5: showVectorWorkspace(vectorWorkspaceRemembered); break;
        case 6: showSourceWorkspace(sourceWorkspaceView, false); break;
        case 8:
            showEditorPage(performVoiceView ? static_cast<int>(Tab::voiceKeyboard) : static_cast<int>(Tab::performance));
            break;
        default: showEditorPage(page); break;
    }
}

void Tembra3AudioProcessorEditor::showVectorWorkspace(bool scenes)
{
    // showEditorPage clears the vector workspace; it is switched on after the tab change.
    showEditorPage(scenes ? static_cast<int>(Tab::home) : static_cast<int>(Tab::routing));
    vectorWorkspaceActive = vectorWorkspaceRemembered = scenes;
    if (auto* home = dynamic_cast<Tembra3Dashboard*>(dashboard.get()))
        home->setVectorWorkspace(scenes);
    // showEditorPage has already refreshed once, but with the vector flag off, when the scenes
    // still counted as the plain home page.
    refreshNavigation();
    resized();
}

void Tembra3AudioProcessorEditor::showSourceWorkspace(int view, bool libraryFlag)
{
    using tembra::ui::SourceView;
    // The overview choice is folded into view 0. The view that openWorkspace reuses later is held
    // to 0 to 4, except instruments, which is kept whatever its number.
    const int v = view == static_cast<int>(SourceView::overview) ? 0 : view;
    sourceWorkspaceView = v == static_cast<int>(SourceView::instruments) ? v : juce::jlimit(0, 4, v);

    if (v == static_cast<int>(SourceView::table) || v == static_cast<int>(SourceView::instruments))
    {
        wavetableInstrumentView = v == static_cast<int>(SourceView::instruments);
        if (auto* browser = dynamic_cast<Tembra3WavetableBrowser*>(wavetableBrowser.get()))
        {
            browser->getProperties().set("libraryFlag", libraryFlag);
            browser->setInstrumentView(wavetableInstrumentView, libraryFlag);
        }
        selectWorkspaceSource(workspaceSource);
        showEditorPage(static_cast<int>(Tab::wavetable));
    }
    else if (v == static_cast<int>(SourceView::unison) || v == static_cast<int>(SourceView::layers))
    {
        // showEditorPage refreshes the view bar from this flag, so it has to be set first or the
        // wrong button would light up.
        sourceSetupLayersView = v == static_cast<int>(SourceView::layers);
        showEditorPage(static_cast<int>(Tab::sourceSetup));
    }
    else
    {
        characterView = v == static_cast<int>(SourceView::fm) ? 2 : 3;
        resized();
        showEditorPage(static_cast<int>(Tab::character));
        selectWorkspaceSource(workspaceSource);
    }
    refreshWorkspaceNavigation();
}

// Makes one oscillator the current source for the focus callback, the editor's properties and the
// browser. If one of them calls back in, the flag turns the nested call into a no-op, so the outer
// choice stands. Numbers out of range are clamped: -1 becomes 0 and 7 becomes 3.
void Tembra3AudioProcessorEditor::selectWorkspaceSource(int oscillator)
{
    if (selectingWorkspaceSource)
        return;
    selectingWorkspaceSource = true;
    // Cleared on every way out, a throwing panel included.
    const struct Guard
    {
        bool& flag;
        ~Guard() { flag = false; }
    } guard { selectingWorkspaceSource };
    workspaceSource = juce::jlimit(0, 3, oscillator);
    if (onWorkspaceSourceFocus)
        onWorkspaceSourceFocus(workspaceSource);
    getProperties().set("workspaceOscillator", workspaceSource);
    if (auto* browser = dynamic_cast<Tembra3WavetableBrowser*>(wavetableBrowser.get()))
        browser->setTargetOscillator(workspaceSource);
}

void Tembra3AudioProcessorEditor::showFilterWorkspace(int filter)
{
    showFilterPair(false);
    showEditorPage(static_cast<int>(Tab::filters));
    if (auto* panel = getFilterCircuitPanel(0))
        panel->focusFilter(filter);
}

// Changes the layout without refreshing the view bar or the tab. View 0 is accepted here, yet
// showEditorPage turns it into 3 when the character page is next opened.
void Tembra3AudioProcessorEditor::selectCharacterView(int view)
{
    characterView = juce::jlimit(0, 4, view);
    resized();
}

// Derives the menu, target buttons and chrome from the current tab and the vector flag without
// changing the page, so it has to run after a change of either.
void Tembra3AudioProcessorEditor::refreshNavigation()
{
    const int target = navigationPage();
    const int tab = pageTabs.getCurrentTabIndex();
    tembra::ui::syncChoiceFromState(pageChooser, tab + 1, {});
    detailNavigation.setVisible(true);
    for (std::size_t i = 0; i < detailNavigation.targets.size(); ++i)
    {
        const bool on = nav::pages[i] == target;
        setToggle(detailNavigation.targets[i], on);
        // A page that matches no target lights no button and leaves the previous workspaceKey in
        // place.
        if (on)
            getProperties().set("workspaceKey", nav::keys[i]);
    }
    refreshWorkspaceNavigation();
    headerWave.setVisible(tab != static_cast<int>(Tab::home) || vectorWorkspaceActive);
    // Each call puts its component directly below the lowest cover, so among siblings the one
    // raised last ends on top: first the view bars, then the wave, then the navigation.
    raisePageChrome(headerWave);
    raisePageChrome(detailNavigation);
}

void Tembra3AudioProcessorEditor::refreshWorkspaceNavigation()
{
    using tembra::ui::SourceView;
    const int tab = pageTabs.getCurrentTabIndex();
    const int target = navigationPage();
    sourceViewBar.setVisible(target == 6 && tab != static_cast<int>(Tab::synth));
    performViewBar.setVisible(target == 8);
    vectorViewBar.setVisible(target == 5);
    modulationViewBar.setVisible(tab == static_cast<int>(Tab::mseg));

    const auto source = [this](SourceView view) -> juce::Button& {
        return sourceViewBar.button(static_cast<std::size_t>(view));
    };
    // All buttons go off first, then the chain below lights exactly one. characterView decides for
    // tabs other than wavetable and sourceSetup, even while the bar is hidden.
    for (std::size_t i = 0; i < sourceViewBar.size(); ++i)
        setToggle(sourceViewBar.button(i), false);
    if (tab == static_cast<int>(Tab::wavetable))
        setToggle(source(wavetableInstrumentView ? SourceView::instruments : SourceView::table), true);
    else if (tab == static_cast<int>(Tab::sourceSetup))
        setToggle(source(sourceSetupLayersView ? SourceView::layers : SourceView::unison), true);
    else if (characterView == 2)
        setToggle(source(SourceView::fm), true);
    else if (characterView == 1)
        setToggle(source(SourceView::overview), true);
    else
        setToggle(source(SourceView::engine), true);

    setToggle(performViewBar.button(0), tab == static_cast<int>(Tab::performance));
    setToggle(performViewBar.button(1), tab == static_cast<int>(Tab::voiceKeyboard));
    setToggle(vectorViewBar.button(0), vectorWorkspaceActive);
    setToggle(vectorViewBar.button(1), !vectorWorkspaceActive);
    // This bar is visible on the MSEG tab alone, so its lit button is fixed at 3, the one that
    // opens that tab.
    for (std::size_t i = 0; i < modulationViewBar.size(); ++i)
        setToggle(modulationViewBar.button(i), i == 3);

    for (auto* bar : { &sourceViewBar, &performViewBar, &vectorViewBar, &modulationViewBar })
        if (bar->isVisible())
            raisePageChrome(*bar);
}

// Moves a component as far forward as the visible covers allow. With the children page, chrome,
// drawer, toFront gives page, drawer, chrome; the drawer is then found at index 1, and toBehind
// puts the chrome back below it. The indices are read after toFront because that move shifts them.
void Tembra3AudioProcessorEditor::raisePageChrome(juce::Component& chrome)
{
    chrome.toFront(false);
    auto* parent = chrome.getParentComponent();
    if (parent == nullptr)
        return;
    // Behind the lowest open drawer (service panels join as they are built),
    // so the chrome covers none of them.
    int lowest = -1;
    // Covers that are null, hidden or under another parent do not count; if none is left, the
    // chrome stays in front.
    for (auto* cover : std::initializer_list<juce::Component*> { &presetBrowserDrawer, &presetSaveDrawer, &compareDrawer,
                                                                 midiXYPanel.get(),
                                                                 tembra::ui::routing::findFilterRoutingDialog(*this) })
        if (cover != nullptr && cover->isVisible() && cover->getParentComponent() == parent)
        {
            const int index = parent->getIndexOfChildComponent(cover);
            if (lowest < 0 || index < lowest)
                lowest = index;
        }
    if (lowest >= 0)
        chrome.toBehind(parent->getChildComponent(lowest));
}
