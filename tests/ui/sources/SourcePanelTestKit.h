// The source architecture panel on a real processor and editor: the editor
// sits in a headless window so that the panel counts as showing, and panels
// made here live inside the editor (its look-and-feel, its effective-value
// frame). State is driven through the processor's parameters and the
// panel's own menus and buttons.
#pragma once

#include "tests/support/HeadlessWindow.h"
#include "tests/ui/editor/EditorTestKit.h"
#include "ui/sources/Tembra3SourceArchitecturePanel.h"

#include <vector>

namespace tembra::test::sources
{
// Item IDs of a source slot's engine menu ("model").
inline constexpr int wavetableChoice = 1, vintageChoice = 2, fmChoice = 5, reedChoice = 8, emberChoice = 9,
                     crosswindChoice = 10, prismChoice = 12, zadedChoice = 13, overtoneChoice = 14;
inline constexpr int vectorTableChoice = 1001, waveCircuitChoice = 1005;

// A headless window whose peer holds the keyboard focus, so that focus and
// tab traversal work without a display.
class FocusedHeadlessWindow : public HeadlessWindow
{
public:
    using HeadlessWindow::HeadlessWindow;

protected:
    juce::ComponentPeer* createNewPeer(int styleFlags, void*) override
    {
        struct Peer : HeadlessPeer
        {
            using HeadlessPeer::HeadlessPeer;
            bool isFocused() const override { return true; }
        };
        return new Peer(*this, styleFlags);
    }
};

class SourcePanelFixture : public editor::EditorFixture
{
protected:
    void SetUp() override
    {
        open();
        window.addAndMakeVisible(*editor);
        window.show();
    }

    void TearDown() override
    {
        panels.clear();
        window.removeChildComponent(editor.get());
        window.hide();
    }

    // A full panel (or, with rack, the rack form) inside the editor at the
    // CHARACTER page's panel rectangle.
    Tembra3SourceArchitecturePanel& makePanel(bool rack = false)
    {
        auto panel = std::make_unique<Tembra3SourceArchitecturePanel>(*processor);
        if (rack)
            panel->enableRackMode();
        editor->addAndMakeVisible(*panel);
        panel->setBounds(20, 110, 1560, 790);
        panels.push_back(std::move(panel));
        return *panels.back();
    }

    juce::AudioProcessorValueTreeState& state() { return processor->getParameterState(); }
    juce::UndoManager& undo() { return processor->getUndoManager(); }

    float plain(const juce::String& id)
    {
        auto* p = state().getParameter(id);
        return p->convertFrom0to1(p->getValue());
    }

    // A parameter write as automation or the host makes it.
    void setPlain(const juce::String& id, float value)
    {
        auto* p = state().getParameter(id);
        ASSERT_NE(p, nullptr) << id;
        p->setValueNotifyingHost(p->convertTo0to1(value));
    }

    // A parameter write as the editor's own controls make it: inside a change
    // gesture on the message thread, so it is an undo step.
    void editPlain(const juce::String& id, float value)
    {
        auto* p = state().getParameter(id);
        ASSERT_NE(p, nullptr) << id;
        p->beginChangeGesture();
        p->setValueNotifyingHost(p->convertTo0to1(value));
        p->endChangeGesture();
    }

    // Writes and lets the panel's asynchronous update run, as the message loop would.
    void setAndSettle(Tembra3SourceArchitecturePanel& panel, const juce::String& id, float value)
    {
        setPlain(id, value);
        settle(panel);
    }

    static void settle(Tembra3SourceArchitecturePanel& panel)
    {
        panel.handleUpdateNowIfNeeded();
        for (int k = 0; k < 4; ++k)
            if (auto* cell = panel.rackCell(k))
                cell->handleUpdateNowIfNeeded();
    }

    // The feedback pass's frame of effective values, as modulation or a scene would leave it.
    void setEffective(const juce::String& id, double value)
    {
        auto* frame = editor->getProperties()["tembraEffectiveFrame"].getDynamicObject();
        if (frame == nullptr)
        {
            editor->getProperties().set("tembraEffectiveFrame", juce::var(new juce::DynamicObject()));
            frame = editor->getProperties()["tembraEffectiveFrame"].getDynamicObject();
        }
        frame->setProperty(id, value);
    }

    // The user picks an item of a menu.
    static void choose(juce::ComboBox& box, int itemId) { box.setSelectedId(itemId, juce::sendNotificationSync); }

    template <typename Control>
    static Control& control(juce::Component& panel, const juce::String& suffix)
    {
        auto* found = dynamic_cast<Control*>(editor::findById(panel, "tone.sourceDetails." + suffix));
        if (found == nullptr)
            throw std::runtime_error(("no control tone.sourceDetails." + suffix).toStdString());
        return *found;
    }
    static juce::ComboBox& engineBox(juce::Component& panel) { return control<juce::ComboBox>(panel, "model"); }
    static juce::ComboBox& zadedBox(juce::Component& panel) { return control<juce::ComboBox>(panel, "zadedMode"); }
    static Tembra3Dial& dial(juce::Component& panel, const juce::String& role) { return control<Tembra3Dial>(panel, role); }
    static juce::Label& status(juce::Component& panel) { return control<juce::Label>(panel, "status"); }

    FocusedHeadlessWindow window { 1600, 1000 };
    std::vector<std::unique_ptr<Tembra3SourceArchitecturePanel>> panels;
};
} // namespace tembra::test::sources
