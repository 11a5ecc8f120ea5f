// The editor opened on HOME at the pinned typeface and visual quality 2, with
// the game kept silent: the base of the HOME picture tests.
#pragma once

#include "tests/ui/editor/EditorTestKit.h"

#include "ui/home/Tembra3Dashboard.h"

namespace tembra::test::editor
{
class HomePictureFixture : public EditorFixture
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(fonts.loaded());
        processor->getProjectOptions().setUiVisualQuality(2);
        open();
        editor->showEditorPage(static_cast<int>(Tembra3AudioProcessorEditor::Tab::home));
        home().getViduduVozor().startAudio = [] { return false; };
    }
    Tembra3Dashboard& home() { return editor->getDashboard(); }
    void set(const juce::String& id, float plain)
    {
        auto* p = processor->getParameterState().getParameter(id);
        ASSERT_NE(p, nullptr) << id;
        p->setValueNotifyingHost(p->convertTo0to1(plain));
    }
    lookandfeel::PinnedFontScope fonts;
};
} // namespace tembra::test::editor
