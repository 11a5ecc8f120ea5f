/*
 * Builds the navigation buttons and lays them out at fixed coordinates. Construction sets the
 * texts, component IDs and child visibility, and resized() only places what already exists. The
 * view bars share one class and differ just in the list of entries their factory functions pass
 * in.
 */
#include "ui/shell/NavigationBars.h"

namespace tembra::ui
{
DetailNavigationBar::DetailNavigationBar()
{
    setComponentID("nav.detail");
    previous.setComponentID("nav.previousPage");
    previous.setTooltip("Previous editor page");
    next.setComponentID("nav.nextPage");
    next.setTooltip("Next editor page");
    addAndMakeVisible(previous);
    // The names, pages and keys tables are parallel: i = 1 gives "SOURCES", component ID
    // "nav.detail.6" and key "sources". The ID carries the page number, not the position.
    for (std::size_t i = 0; i < targets.size(); ++i)
    {
        const juce::String name = navigation::names[i];
        auto& target = targets[i];
        target.setButtonText(name);
        target.setComponentID("nav.detail." + juce::String(navigation::pages[i]));
        target.setTitle(name + " editor page");
        target.setTooltip("Open " + name + " editor");
        target.getProperties().set("workspaceKey", navigation::keys[i]);
        addAndMakeVisible(target);
    }
    addAndMakeVisible(next);
}

void DetailNavigationBar::resized()
{
    previous.setBounds(0, 0, 28, 26);
    // Buttons are 83 wide with a gap of 6, so the ninth starts at 34 + 89 * 8 = 746 and ends at
    // 829, before the next arrow at 840.
    for (std::size_t i = 0; i < targets.size(); ++i)
        targets[i].setBounds(34 + 89 * static_cast<int>(i), 0, 83, 26);
    next.setBounds(840, 0, 28, 26);
}

ViewBar::ViewBar(const char* componentId, std::initializer_list<Button> list)
{
    setComponentID(componentId);
    for (const auto& entry : list)
    {
        auto* b = buttons.add(new juce::TextButton(entry.text));
        b->setComponentID(entry.componentId);
        // Added once per button, hidden ones included, because resized() pairs buttons and places
        // by index.
        places.push_back(entry.bounds);
        if (entry.hidden)
            addChildComponent(b);
        else
            addAndMakeVisible(b);
    }
}

void ViewBar::resized()
{
    for (int i = 0; i < buttons.size(); ++i)
        buttons[i]->setBounds(places[static_cast<std::size_t>(i)]);
}

// The entry order must match SourceView, as callers pick buttons by index; it isn't the order on
// screen. TABLE LIBRARY has index 1 but sits at x = 700. OSCILLATORS shares the place of ENGINE /
// DETAILS and starts hidden.
ViewBar makeSourceViewBar()
{
    return ViewBar("source.view", { { "source.view.engine", "ENGINE / DETAILS", { 0, 0, 166, 28 } },
                                    { "source.view.table", "TABLE LIBRARY", { 700, 0, 166, 28 } },
                                    { "source.view.fm", "FM OPERATORS", { 175, 0, 166, 28 } },
                                    { "source.view.unison", "UNISON", { 350, 0, 166, 28 } },
                                    { "source.view.layers", "SOURCE SETUP", { 525, 0, 166, 28 } },
                                    { "source.view.overview", "OSCILLATORS", { 0, 0, 166, 28 }, true },
                                    { "source.view.instruments", "INSTRUMENTS", { 875, 0, 166, 28 } } });
}

ViewBar makePerformViewBar()
{
    return ViewBar("perform.view", { { "perform.view.macros", "MACROS / MIDI", { 0, 0, 186, 28 } },
                                     { "perform.view.voice", "VOICE / KEYBOARD", { 196, 0, 186, 28 } } });
}

ViewBar makeVectorViewBar()
{
    return ViewBar("vector.view", { { "vector.view.scenes", "SCENES / SURFACE", { 0, 0, 186, 28 } },
                                    { "vector.view.motion", "MOTION / RECORDING", { 196, 0, 186, 28 } } });
}

ViewBar makeModulationViewBar()
{
    return ViewBar("mod.view", { { "mod.mseg.0", "LFO", { 0, 0, 130, 28 } },
                                 { "mod.mseg.1", "ENV", { 138, 0, 130, 28 } },
                                 { "mod.mseg.2", "MOD MATRIX", { 276, 0, 130, 28 } },
                                 { "mod.mseg.3", "MSEG", { 414, 0, 130, 28 } } });
}
} // namespace tembra::ui
