// The direct workspaces FILTERS, SOURCE SETUP and VOICE / KEYBOARD: built
// once, then every layout pass places them and hands the borrowed controls
// (route and topology boxes, QUALITY, keyboard block, macro strips, MIDI
// controls) to the parent the current tab needs. The route boxes follow their
// parameters in the timer's slow pass while FILTERS shows.
#include "ui/pages/DirectWorkspaces.h"

#include "ui/PluginEditor.h"

#include "plugin/processor/PluginProcessor.h"
#include "ui/filters/Filter34Topology.h"
#include "ui/filters/FilterInputSelection.h"
#include "ui/foundation/Typography.h"
#include "ui/synth/Tembra3InstrumentSetupPanel.h"

namespace
{
using RoutingPage = tembra::ui::pages::RoutingPage;
using Rect = juce::Rectangle<int>;

// Indexed with the page constants below, so the order here must match theirs. workspaceIds is also
// walked by index over workspacePages in setupDirectWorkspaces and needs an entry for each page.
constexpr const char* tabNames[] = { "FILTERS", "SOURCE SETUP", "VOICE / KEYBOARD" };
constexpr const char* workspaceIds[] = { "workspace.filters", "workspace.sourceSetup", "workspace.voice" };
// Indexes into workspacePages and workspaceBackgrounds. They are not tab indices: the code that
// asks which tab is current compares with the Tab enum instead.
constexpr size_t filtersPage = 0, sourceSetupPage = 1, voicePage = 2;

struct TopologyBox
{
    // parameterId serves twice: it names the parameter the box is attached to and becomes the
    // box's component ID.
    const char* caption;
    const char* parameterId;
    juce::StringArray items;
};
// Row i describes filter34Boxes[i], with its caption and attachment at the same index. The row
// order is also the order down the column, and refreshFilter34Topology receives the boxes in it,
// so rows cannot be swapped freely.
const TopologyBox topologyBoxes[] = {
    { "FILTER ROUTING", "filter34Routing", { "Parallel", "Serial 3 -> 4", "Serial 4 -> 3" } },
    { "SPLIT OVERRIDE", "filter34SplitMode", { "Off", "Split" } },
    { "SERIAL INPUTS", "filter34StrictSerial", { "Inject at selected filter", "Full chain" } },
};
// Kept out of the table because this box has its own members, a change handler and the place above
// the other three.
const TopologyBox inputBox { "FILTERS 3 + 4 INPUT", "filter34Input", { "Source routes", "Main sum after Filters 1 + 2" } };

// The route boxes in column order: OSC A, OSC B, OSC C, OSC D, SUB, NOISE.
constexpr int routeBoxes[] = { RoutingPage::oscRouteFirst,     RoutingPage::oscRouteFirst + 1,
                               RoutingPage::oscRouteFirst + 2, RoutingPage::oscRouteFirst + 3,
                               RoutingPage::subRoute,          RoutingPage::noiseRoute };
// Runs parallel to routeBoxes: refreshOscillatorFilterRoutes uses one index for both, so a source
// added or moved in one array must be added or moved in the other.
constexpr const char* routeSources[] = { "osc1", "osc2", "osc3", "osc4", "sub", "noise" };

// Re-parents a control, keeping its visibility; nothing when it is there already.
void moveTo(juce::Component& parent, juce::Component& control)
{
    if (control.getParentComponent() == &parent)
        return;
    const bool visible = control.isVisible();
    // JUCE takes the control out of its previous parent here, so no separate removal is needed.
    // The bounds keep their numbers but now count from the new parent, which is why callers place
    // a control again after moving it to a page with another layout.
    parent.addChildComponent(control);
    control.setVisible(visible);
}

void moveTo(juce::Component& parent, std::initializer_list<juce::Component*> controls)
{
    // The pointers are dereferenced without a test, so a caller may list only controls that exist.
    // layoutDirectWorkspaces checks voicePanel before it passes it on.
    for (auto* control : controls)
        moveTo(parent, *control);
}

void placeColumnCell(juce::Component& caption, juce::Component& box, int captionY, int x, int width, bool shown)
{
    // The cell is 48 high: an 18 high caption, a gap of 4 and a 26 high box. Steps of 64 or 68
    // between cells therefore leave 16 or 20 free. Hidden cells get their bounds too, so cells of
    // both filter pairs can share a place as long as one of them is hidden.
    caption.setBounds(x, captionY, width, 18);
    box.setBounds(x, captionY + 22, width, 26);
    caption.setVisible(shown);
    box.setVisible(shown);
}

// LATCH, a gap, RELEASE, a gap and the status label along one row, each
// clipped at what is left of the width.
void placeKeyboardRow(int x, int width, int y, juce::Component& latch, juce::Component& release,
                      juce::Component& status)
{
    // A negative width counts as zero, so the three controls get empty bounds rather than negative
    // ones.
    int left = std::max(0, width);
    // Cuts the next piece off the row, moving x on and shrinking what is left; the rectangle
    // carries only the x position and the width. From x 34 and width 1532, LATCH gets 34 to 130,
    // RELEASE 140 to 252 and the status the remaining 1298 from 268. With a width of 150, RELEASE
    // is clipped to 44 and the status gets nothing.
    const auto take = [&left, &x](int wanted) {
        const int w = std::min(left, wanted);
        const int at = x;
        x += w;
        left -= w;
        return Rect(at, 0, w, 0);
    };
    const auto latchCell = take(96);
    // The returned piece is dropped on purpose: the call just moves past the gap.
    take(10);
    const auto releaseCell = take(112);
    take(16);
    const auto statusCell = take(left);
    latch.setBounds(latchCell.getX(), y, latchCell.getWidth(), 28);
    release.setBounds(releaseCell.getX(), y, releaseCell.getWidth(), 28);
    status.setBounds(statusCell.getX(), y, statusCell.getWidth(), 28);
}
} // namespace

namespace tembra::ui::pages
{
// Constructor and destructor are defined here because the header only forward-declares
// Tembra3InstrumentSetupPanel, and destroying a unique_ptr to it needs the complete type included
// above.
DirectWorkspaces::DirectWorkspaces() = default;
DirectWorkspaces::~DirectWorkspaces() = default;
} // namespace tembra::ui::pages

// Builds the three pages, appends their tabs and takes over the borrowed ROUTING controls.
// directWorkspaces must exist before the call. Positions are left to layoutDirectWorkspaces, which
// returns early until the two panels made here and the pair buttons are in place.
void Tembra3AudioProcessorEditor::setupDirectWorkspaces()
{
    auto& spaces = *directWorkspaces;
    auto& state = processor.getParameterState();
    const auto colour = lookAndFeel.getPalette().panelRaised;
    for (size_t i = 0; i < workspacePages.size(); ++i)
    {
        workspacePages[i].setComponentID(workspaceIds[i]);
        // The background is added first, so controls added later lie in front of it, and it lets
        // clicks through to what is behind.
        workspaceBackgrounds[i].setInterceptsMouseClicks(false, false);
        workspacePages[i].addAndMakeVisible(workspaceBackgrounds[i]);
    }

    // FILTERS: background, topology and input boxes (the pair buttons come
    // with setupFilterCircuitPanels, the circuit panels on first show).
    auto& filters = workspacePages[filtersPage];
    workspaceBackgrounds[filtersPage].title = "FILTERS";
    workspaceBackgrounds[filtersPage].subtitle = "Choose a filter pair to edit its circuits, responses and routing.";
    for (size_t i = 0; i < spaces.filter34Boxes.size(); ++i)
    {
        auto& box = spaces.filter34Boxes[i];
        // The old attachment goes before configureChoice touches the box, so it cannot react to
        // the change of items. The new one is made last, when the items it has to select from
        // exist.
        spaces.filter34Attachments[i].reset();
        configureChoice(filters, box, spaces.filter34Captions[i], topologyBoxes[i].caption, topologyBoxes[i].items);
        box.setComponentID(topologyBoxes[i].parameterId);
        spaces.filter34Attachments[i] = std::make_unique<tembra::ui::ParameterComboAttachment>(
            state, topologyBoxes[i].parameterId, box);
    }
    spaces.inputAttachment.reset();
    configureChoice(filters, spaces.inputBox, spaces.inputCaption, inputBox.caption, inputBox.items);
    spaces.inputBox.setComponentID(inputBox.parameterId);
    spaces.inputAttachment = std::make_unique<tembra::ui::ParameterComboAttachment>(state, inputBox.parameterId,
                                                                                    spaces.inputBox);
    spaces.inputBox.setTooltip("Process the main voice mix after Filters 1 + 2, including Direct sources, or use "
                               "individual source routes. Separate audio graph sends keep their own paths.");
    // The handler reads the stored filter34Input value, not the box, and from it enables or
    // disables the filter 3 and 4 items of the six route boxes.
    spaces.inputBox.onChange = [this] { refreshOscillatorFilterRoutes(); };
    // The false tells the tab component not to delete the page, which stays a member of the
    // editor, and -1 appends the tab. The order of the three addTab calls is thus the order of the
    // tabs and must agree with the Tab enum.
    pageTabs.addTab(tabNames[filtersPage], colour, &filters, false, -1);

    // SOURCE SETUP: the set-up panel (its title and description follow the view).
    auto& sourceSetup = workspacePages[sourceSetupPage];
    // Unison is just the starting view: each layout pass switches the panel to the view that
    // sourceSetupLayersView asks for.
    spaces.sourceSetupPanel = std::make_unique<Tembra3InstrumentSetupPanel>(processor,
                                                                            Tembra3InstrumentSetupPanel::View::unison);
    sourceSetup.addAndMakeVisible(*spaces.sourceSetupPanel);
    pageTabs.addTab(tabNames[sourceSetupPage], colour, &sourceSetup, false, -1);

    // VOICE / KEYBOARD: the voice panel and EDIT MACRO ASSIGNMENTS.
    auto& voice = workspacePages[voicePage];
    workspaceBackgrounds[voicePage].title = "PERFORM / VOICE";
    workspaceBackgrounds[voicePage].subtitle = "Voice allocation, note behaviour and audition keyboard. MIDI and macro "
                                               "assignments remain in PERFORM.";
    spaces.voicePanel = std::make_unique<Tembra3InstrumentSetupPanel>(processor, Tembra3InstrumentSetupPanel::View::voice);
    // First home of the voice panel. layoutDirectWorkspaces moves it to SOURCE SETUP while that
    // tab shows its layers, and back otherwise.
    voice.addAndMakeVisible(*spaces.voicePanel);
    pageTabs.addTab(tabNames[voicePage], colour, &voice, false, -1);
    spaces.editMacros.setComponentID("workspace.voice.editMacros");
    // The page is shown first, then its assignment toggle is turned on. If the toggle is on
    // already nothing more happens, so pressing the button again never turns it off. The state is
    // set silently and the handler called by hand, so that it runs once.
    spaces.editMacros.onClick = [this] {
        showEditorPage(static_cast<int>(Tab::performance));
        auto& configure = tabPageControls.performance.editAssignments;
        if (!configure.getToggleState())
        {
            // A click on the toggle, at once: it turns on, then its handler runs.
            configure.setToggleState(true, juce::dontSendNotification);
            if (configure.onClick)
                configure.onClick();
        }
    };
    voice.addAndMakeVisible(spaces.editMacros);

    // The ROUTING page's route and topology boxes go to FILTERS, QUALITY to the voice panel.
    auto& routing = tabPageControls.routing;
    for (int b : { static_cast<int>(RoutingPage::filterRouting), static_cast<int>(RoutingPage::splitOverride),
                   static_cast<int>(RoutingPage::serialInputs) })
        moveTo(filters, { &routing.box(b).caption, &routing.box(b).combo });
    for (int b : routeBoxes)
        moveTo(filters, { &routing.box(b).caption, &routing.box(b).combo });
    auto& quality = routing.box(RoutingPage::quality);
    moveTo(voice, { &quality.caption, &quality.combo });
    quality.caption.setFont(tembra::ui::style::font(10.0f, false));
    quality.caption.setJustificationType(juce::Justification::centredLeft);
    refreshEngineQualityControl();
}

// Places everything from three inputs: the current tab, filterPairThreeFour and
// sourceSetupLayersView. Whatever changes one of these needs a new pass, because the borrowed
// controls change parent here. The early return leaves the controls where they are until setup is
// complete.
void Tembra3AudioProcessorEditor::layoutDirectWorkspaces()
{
    // Laid out once every workspace's content is set up (the pair buttons last).
    if (directWorkspaces == nullptr || filterPairButtons[0].getParentComponent() == nullptr
        || directWorkspaces->sourceSetupPanel == nullptr
        || directWorkspaces->voicePanel == nullptr)
        return;
    auto& spaces = *directWorkspaces;
    auto& routing = tabPageControls.routing;
    const int tab = pageTabs.getCurrentTabIndex();
    for (auto& page : workspacePages)
        page.setSize(tembra::ui::pages::pageWidth, tembra::ui::pages::pageHeight);

    // FILTERS: pair buttons and circuit panels, then the right column.
    auto& filtersBackground = workspaceBackgrounds[filtersPage];
    // The section spans x 1156 to 1580, and the column inside it 1180 to 1556, which leaves a
    // margin of 24 on both sides.
    tembra::ui::pages::setSections(filtersBackground,
                                   { { { 1156, 108, 424, 782 }, "INPUTS / FILTER TOPOLOGY", {}, 0, false } });
    layoutFilterCircuitPanels();
    const bool pair34 = filterPairThreeFour;
    constexpr int columnX = 1180, columnWidth = 376;
    placeColumnCell(spaces.inputCaption, spaces.inputBox, 166, columnX, columnWidth, pair34);
    // The cells start at 230, 294 and 358, below the input box at 166.
    for (size_t i = 0; i < spaces.filter34Boxes.size(); ++i)
        placeColumnCell(spaces.filter34Captions[i], spaces.filter34Boxes[i], 230 + 64 * static_cast<int>(i), columnX,
                        columnWidth, pair34);
    // The counterparts for filters 1 + 2 use the same column from 166 down, since they have no
    // input box above them. The two sets are shown by opposite conditions, so they never overlap
    // on screen.
    const int pair12Boxes[] = { RoutingPage::filterRouting, RoutingPage::splitOverride, RoutingPage::serialInputs };
    for (int i = 0; i < 3; ++i)
        placeColumnCell(routing.box(pair12Boxes[i]).caption, routing.box(pair12Boxes[i]).combo, 166 + 64 * i, columnX,
                        columnWidth, !pair34);
    // Both values leave 44 below the topology cells: for filters 3 + 4 the last cell ends at 358 +
    // 48 = 406, for filters 1 + 2 at 294 + 48 = 342.
    const int routesTop = pair34 ? 450 : 386;
    for (int r = 0; r < 6; ++r)
    {
        // Two cells to a row, filled left to right. OSC D has r = 3, so it sits in row 1 on the
        // right: x 1382 and y 518 for filters 3 + 4, or 454 for filters 1 + 2. The right cells end
        // at 1556, flush with the boxes above.
        auto& cell = routing.box(routeBoxes[r]);
        placeColumnCell(cell.caption, cell.combo, routesTop + 68 * (r / 2), r % 2 == 0 ? 1180 : 1382, 174, true);
    }
    refreshOscillatorFilterRoutes();

    // SOURCE SETUP: the set-up panel in the view the navigation chose.
    const bool layers = sourceSetupLayersView;
    using View = Tembra3InstrumentSetupPanel::View;
    // setView is called only when the view differs, so a plain resize does not switch the panel
    // again.
    if (const auto view = layers ? View::layers : View::unison; spaces.sourceSetupPanel->getView() != view)
        spaces.sourceSetupPanel->setView(view);
    // The layers view ends at x 1020 to make room for the voice panel at 1052; the unison view
    // takes the full width.
    spaces.sourceSetupPanel->setBounds(20, 110, layers ? 1000 : 1560, layers ? 470 : 448);

    // The voice panel and QUALITY: beside the set-up view, else on VOICE / KEYBOARD.
    const bool besideSetup = tab == static_cast<int>(Tab::sourceSetup) && layers;
    auto& voiceHome = workspacePages[besideSetup ? sourceSetupPage : voicePage];
    auto& quality = routing.box(RoutingPage::quality);
    moveTo(voiceHome, { spaces.voicePanel.get(), &quality.caption, &quality.combo });
    // QUALITY is placed relative to px and py, so it keeps its spot over the panel in both homes:
    // its caption is at x 1302 beside the set-up view and at 270 on VOICE / KEYBOARD, at y 236 in
    // both.
    const int px = besideSetup ? 1052 : 20, py = 110;
    spaces.voicePanel->setBounds(px, py, 500, 420);
    quality.caption.setFont(tembra::ui::style::font(10.0f, false));
    quality.caption.setJustificationType(juce::Justification::centredLeft);
    quality.caption.setBounds(px + 250, py + 126, 220, 19);
    quality.combo.setBounds(px + 250, py + 145, 220, 30);

    auto& setupBackground = workspaceBackgrounds[sourceSetupPage];
    setupBackground.title = layers ? "SOURCES / SETUP" : "SOURCES / UNISON";
    setupBackground.subtitle = layers ? "Cross-modulation, Sub, Noise and patch voice controls."
                                      : "Shared stack and independent settings for oscillators A-D.";
    tembra::ui::pages::setSections(setupBackground, {});
    // The wave follows the bottom edge of the set-up panel: that is 110 + 470 = 580 for layers,
    // with 10 of space before 590, and 110 + 448 = 558 for unison, with none. A change to the
    // panel heights has to be carried over here.
    sourceSetupWave.setBounds(20, layers ? 590 : 558, 1560, layers ? 288 : 184);
    if (sourceSetupWave.usesSecondStyle() != layers)
    {
        sourceSetupWave.setSecondStyle(layers);
        sourceSetupWave.repaint();
    }

    // VOICE / KEYBOARD sections.
    tembra::ui::pages::setSections(workspaceBackgrounds[voicePage],
                                   { { { 536, 110, 664, 360 }, "PLAY MACROS", {}, 1, false },
                                     { { 1212, 110, 368, 360 }, "MACRO ROUTES", {}, 1, false },
                                     { { 20, 488, 1560, 230 }, "AUDITION", {}, 0, false },
                                     { { 20, 730, 300, 180 }, "EXPRESSION", {}, 2, false },
                                     { { 332, 730, 1248, 180 }, "MIDI / CONTROLLERS", {}, 1, false } });
    layoutWorkspaceKeyboard(tab);
    layoutWorkspaceMacros(tab);
    refreshWorkspaceNavigation();
}

// There is one set of keyboard controls, and it moves to the page of the current tab; tabs without
// a case of their own send it home to SYNTH. Nothing happens while the keyboard has not been
// created.
void Tembra3AudioProcessorEditor::layoutWorkspaceKeyboard(int tab)
{
    auto& synth = tabPageControls.synth;
    if (synth.keyboard == nullptr)
        return;
    juce::Component* parent = &tabPages[0]; // SYNTH
    if (tab == static_cast<int>(Tab::voiceKeyboard))
        parent = &workspacePages[voicePage];
    else if (tab == static_cast<int>(Tab::sourceSetup))
        parent = &workspacePages[sourceSetupPage];
    else if (tab == static_cast<int>(Tab::filters))
        parent = &workspacePages[filtersPage];
    juce::Component* block[] = { synth.keyboard.get(), &synth.keyboardLatch, &synth.keyboardRelease,
                                 &synth.keyboardStatus };
    // On FILTERS and SOURCE SETUP the block is moved along but hidden. moveTo keeps visibility, so
    // it has to be set on each pass or the block would stay hidden on the next tab.
    const bool shown = tab != static_cast<int>(Tab::filters) && tab != static_cast<int>(Tab::sourceSetup);
    for (auto* control : block)
    {
        moveTo(*parent, *control);
        control->setVisible(shown);
    }
    if (tab != static_cast<int>(Tab::voiceKeyboard))
        return; // the SYNTH page layout has placed it
    // Lies inside the AUDITION section, which runs from y 488 to 718: the keys end at 666 and the
    // row below them at 712.
    synth.keyboard->setBounds(34, 526, 1532, 140);
    placeKeyboardRow(34, 1532, 684, synth.keyboardLatch, synth.keyboardRelease, synth.keyboardStatus);
}

// Lends the macro strips and MIDI controls to VOICE / KEYBOARD while that tab is current and
// returns them to PERFORM on any other. Only the voice layout is set here, so after a return the
// PERFORM page has to place the controls itself.
void Tembra3AudioProcessorEditor::layoutWorkspaceMacros(int tab)
{
    auto& performance = tabPageControls.performance;
    const bool onVoice = tab == static_cast<int>(Tab::voiceKeyboard);
    // The Tab value of PERFORM is three above its index in tabPages, hence the subtraction.
    auto& parent = onVoice ? workspacePages[voicePage] : tabPages[static_cast<size_t>(Tab::performance) - 3];
    for (size_t i = 0; i < performance.macros.size(); ++i)
    {
        auto& card = performance.macros[i];
        moveTo(parent, { &card.caption, &card.knob, &card.status, &card.learn, &card.clearCc });
        if (!onVoice)
            continue;
        // Four strips to a row, 160 apart, with rows 156 apart. Strip 5 is the second of the
        // second row: j = 160 and k = 156 put its caption at 710, 314. The fourth column ends at
        // 1178 and the second row at 466, within the PLAY MACROS section, so a third row would not
        // fit.
        const int j = 160 * static_cast<int>(i % 4), k = 156 * static_cast<int>(i / 4);
        // moveTo carries a hidden state over from the other page, so what this page needs is shown
        // explicitly.
        card.learn.setVisible(true);
        card.clearCc.setVisible(true);
        card.caption.setBounds(550 + j, 158 + k, 148, 20);
        card.knob.setBounds(579 + j, 178 + k, 90, 80);
        card.status.setBounds(550 + j, 264 + k, 148, 18);
        card.learn.setBounds(550 + j, 286 + k, 72, 24);
        card.clearCc.setBounds(626 + j, 286 + k, 72, 24);
    }

    auto& caption = performance.captions[tembra::ui::pages::PerformancePage::macro];
    auto& midiMode = performance.midiChoices[0];
    auto& channel = performance.midiChoices[1];
    auto& members = performance.midiChoices[2];
    moveTo(parent, { &performance.summary, &caption, &performance.macroChoice, &performance.pitchBend.caption,
                     &performance.pitchBend.knob, &midiMode.caption, &midiMode.combo, &channel.caption, &channel.combo,
                     &members.caption, &members.combo, &performance.memberBend.caption, &performance.memberBend.knob,
                     &performance.masterBend.caption, &performance.masterBend.knob, &performance.learnModCc,
                     &performance.learnStatus, &performance.hint });
    if (!onVoice)
        return;
    for (auto* shown : std::initializer_list<juce::Component*> { &performance.summary, &caption, &performance.macroChoice })
        shown->setVisible(true);
    caption.setBounds(1228, 158, 80, 24);
    performance.macroChoice.setBounds(1316, 156, 246, 28);
    performance.summary.setBounds(1228, 196, 334, 216);
    // This button belongs to the voice page for good, so it is placed here without being moved.
    directWorkspaces->editMacros.setBounds(1228, 426, 334, 28);
    tembra::ui::pages::place(performance.pitchBend, { 72, 774, 192, 18 }, { 123, 792, 90, 86 });
    tembra::ui::pages::place(midiMode, { 358, 782, 164, 18 }, { 358, 804, 164, 28 });
    tembra::ui::pages::place(channel, { 550, 782, 124, 18 }, { 550, 804, 124, 28 });
    tembra::ui::pages::place(members, { 702, 782, 124, 18 }, { 702, 804, 124, 28 });
    tembra::ui::pages::place(performance.memberBend, { 852, 770, 150, 18 }, { 882, 788, 90, 86 });
    tembra::ui::pages::place(performance.masterBend, { 1018, 770, 150, 18 }, { 1048, 788, 90, 86 });
    performance.learnModCc.setBounds(1202, 790, 166, 28);
    performance.learnStatus.setBounds(1202, 824, 166, 22);
    performance.hint.setBounds(350, 890, 1198, 18);
    refreshMacro20Ui(false);
}

// Shows the stored state in the six route boxes and the filter 3 + 4 topology boxes. It runs from
// the layout pass and from the input box's change handler too, so it must not write parameters
// itself.
void Tembra3AudioProcessorEditor::refreshOscillatorFilterRoutes()
{
    if (directWorkspaces == nullptr)
        return;
    auto& routing = tabPageControls.routing;
    const auto* input = processor.getParameterState().getRawParameterValue("filter34Input");
    // Value 0 is "Source routes" and 1 the main sum, with the limit halfway between. A missing
    // parameter counts as source routes, which leaves the items enabled.
    const bool sourceRoutes = input == nullptr || input->load() < 0.5f;
    for (int r = 0; r < 6; ++r)
    {
        auto& box = routing.box(routeBoxes[r]).combo;
        // The enum values double as item IDs. With the main sum as input these three routes are
        // disabled but not removed, so their IDs remain valid for the selection below.
        for (auto choice : { tembra::ui::FilterInputChoice::filter3, tembra::ui::FilterInputChoice::filter4,
                             tembra::ui::FilterInputChoice::both34 })
            box.setItemEnabled(static_cast<int>(choice), sourceRoutes);
        // Selected without notification, so showing a stored route does not run the box's change
        // callbacks.
        box.setSelectedId(tembra::ui::selectedFilterInput(processor, routeSources[r]), juce::dontSendNotification);
    }
    tembra::ui::refreshFilter34Topology(processor, directWorkspaces->filter34Boxes);
}

// Counterpart for filters 1 + 2 of the topology refresh above. It passes on the routing and serial
// boxes and the four oscillator routes, whose box numbers must be consecutive from oscRouteFirst.
// SUB, NOISE and SPLIT OVERRIDE are not passed.
void Tembra3AudioProcessorEditor::refreshFilterSplitControls()
{
    auto& routing = tabPageControls.routing;
    std::array<juce::ComboBox*, 4> oscillatorRoutes {};
    for (size_t i = 0; i < oscillatorRoutes.size(); ++i)
        oscillatorRoutes[i] = &routing.box(RoutingPage::oscRouteFirst + static_cast<int>(i)).combo;
    tembra::ui::refreshFilter12Topology(processor, routing.box(RoutingPage::filterRouting).combo,
                                        routing.box(RoutingPage::serialInputs).combo, oscillatorRoutes);
}
