/*
 * Builds one processor per test and an editor on demand, and takes both down in the order they
 * depend on each other. The prepared flag is shared by prepare(), which does its work once, and
 * the destructor, which releases resources only if that happened. renderBlocks() prepares by
 * itself, while picture() needs open() to have run first. Lookups start at the open editor and
 * give null without one, which visible() turns into false and click() into a test failure.
 */
#include "tests/ui/editor/EditorTestKit.h"

#include "ui/shell/ComponentSearch.h"

namespace tembra::test::editor
{
EditorFixture::EditorFixture() : processor(std::make_unique<Tembra3AudioProcessor>()) {}

EditorFixture::~EditorFixture()
{
    close();
    if (prepared)
        processor->releaseResources();
    processor.reset();
    // Tests rarely run the message loop, so the async callbacks an editor and
    // processor post (most cancelled by their destruction) would pile up over
    // a run; the next test that runs the loop would then drain the whole pile,
    // and the queue's front removal makes that take minutes. Drain them here.
    juce::MessageManager::getInstance()->runDispatchLoopUntil(0);
}

Tembra3AudioProcessorEditor& EditorFixture::open()
{
    // JUCE returns the active editor if there is one, so without this close() the reset below
    // would be given the pointer it already owns and delete it.
    close();
    editor.reset(dynamic_cast<Tembra3AudioProcessorEditor*>(processor->createEditorIfNeeded()));
    if (editor == nullptr)
        throw std::runtime_error("the processor made no Tembra3 editor");
    editor->setClock([this] { return clock.nowMs; });
    editor->setHeadlessShowing(true);
    return *editor;
}

void EditorFixture::close()
{
    editor.reset();
}

void EditorFixture::prepare()
{
    if (prepared)
        return;
    processor->setPlayConfigDetails(0, 2, 48000.0, 256);
    processor->prepareToPlay(48000.0, 256);
    prepared = true;
}

void EditorFixture::renderBlocks(int count, juce::MidiBuffer midi)
{
    prepare();
    juce::AudioBuffer<float> buffer(2, 256);
    for (int block = 0; block < count; ++block)
    {
        buffer.clear();
        processor->processBlock(buffer, midi);
        // The notes belong to the first block; left in the buffer they would start again in each
        // later one.
        midi.clear();
    }
}

juce::Component* findById(juce::Component& root, const juce::String& componentId)
{
    return ui::findDescendant(root, componentId);
}

juce::Array<int> itemIds(const juce::ComboBox& combo)
{
    juce::Array<int> ids;
    for (int item = 0; item < combo.getNumItems(); ++item)
        ids.add(combo.getItemId(item));
    return ids;
}

void EditorFixture::click(const juce::String& componentId)
{
    auto* button = dynamic_cast<juce::Button*>(find(componentId));
    ASSERT_NE(button, nullptr) << componentId;
    ASSERT_TRUE(button->onClick != nullptr) << componentId;
    button->onClick();
}

bool EditorFixture::visible(const juce::String& componentId) const
{
    auto* component = find(componentId);
    return component != nullptr && component->isVisible();
}

juce::Component* EditorFixture::find(const juce::String& componentId) const
{
    return editor != nullptr ? findById(*editor, componentId) : nullptr;
}

namespace
{
void collect(juce::Component& component, std::map<juce::String, juce::Rectangle<int>>& out)
{
    for (auto* child : component.getChildren())
    {
        if (child->getComponentID().isNotEmpty())
            out[child->getComponentID()] = child->getBounds();
        // Children without an ID are still searched. If an ID occurs twice, the component visited
        // last keeps the entry.
        collect(*child, out);
    }
}
} // namespace

std::map<juce::String, juce::Rectangle<int>> EditorFixture::placedBounds() const
{
    std::map<juce::String, juce::Rectangle<int>> out;
    if (editor != nullptr)
        collect(editor->getInspectorHost(), out);
    return out;
}

juce::Image EditorFixture::picture()
{
    return editor->createComponentSnapshot(editor->getLocalBounds(), true, 1.0f);
}
} // namespace tembra::test::editor
