// Two editors rasterising on workers while the message thread keeps laying
// out and recording text, built with ThreadSanitizer. Text layout loads
// glyphs into typefaces lazily and without a lock; a frame replays its text
// from outlines taken while recording, so the workers never touch a typeface
// and no race is reported.
#include "tests/macframe/MacframeTestSupport.h"
#include "tests/support/HeadlessWindow.h"
#include "ui/foundation/macframe/AsyncCache.h"
#include "ui/foundation/macframe/DeferredImage.h"

#include <gtest/gtest.h>

namespace
{
using namespace tembra::ui::macframe;

// Text from a range of characters that moves on every frame, so layout keeps
// loading glyphs the typeface has not seen yet.
juce::String textFor(int step)
{
    juce::String s;
    for (int i = 0; i < 24; ++i)
        s << juce::String::charToString(static_cast<juce::juce_wchar>(0x21 + (step * 7 + i) % 0x24f));
    return s;
}

class Editor : public juce::Component
{
public:
    Editor()
    {
        setSize(320, 200);
        setCachedComponentImage(createAsyncCache(*this).release());
    }
    ~Editor() override { setCachedComponentImage(nullptr); }

    void paint(juce::Graphics& g) override
    {
        g.fillAll(juce::Colour(0xff102030));
        const auto art = recording ? juce::Image(juce::Image::ARGB, 80, 40, true, DeferredType())
                                   : juce::Image(juce::Image::ARGB, 80, 40, true, juce::SoftwareImageType());
        {
            juce::Image target = art;
            juce::Graphics o(target);
            o.setColour(juce::Colours::orange);
            o.setFont(tembra::test::pinnedFont(16.0f));
            o.drawText(textFor(step + 3), 0, 0, 80, 40, juce::Justification::centred);
        }
        g.drawImageAt(art, 200, 140);
        g.setColour(juce::Colours::white);
        for (int line = 0; line < 6; ++line)
        {
            g.setFont(tembra::test::pinnedFont(11.0f + static_cast<float>(line) * 2.5f));
            g.drawText(textFor(step + line), 4, 4 + line * 22, 312, 22, juce::Justification::left);
        }
    }

    int step = 0;
};

struct Instance
{
    Instance()
    {
        window.addAndMakeVisible(editor);
        window.show();
    }
    ~Instance() { window.hide(); }
    tembra::test::HeadlessWindow window { 320, 200 };
    Editor editor;
};

TEST(AsyncCacheTsan, TwoEditorsRasteriseWhileTextIsLaidOut)
{
    Instance a, b;
    juce::GlyphArrangement layout;
    for (int step = 0; step < 120; ++step)
    {
        for (auto* i : { &a, &b })
        {
            i->editor.step = step;
            i->editor.repaint();
            i->window.paintToImage();
        }
        // Layout elsewhere on the message thread, with glyphs of its own.
        layout.clear();
        layout.addLineOfText(tembra::test::pinnedFont(13.0f + static_cast<float>(step % 5)), textFor(step * 3 + 11), 0, 0);
        juce::MessageManager::getInstance()->runDispatchLoopUntil(2);
    }
    for (int i = 0; i < 500 && (a.editor.getProperties()["nativeFrameRenderer"] != "parallel-native"); ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil(2);
    EXPECT_EQ(a.editor.getProperties()["nativeFrameRenderer"].toString(), "parallel-native");
    EXPECT_GT(static_cast<int>(a.editor.getProperties()["nativeAsyncPresented"]), 2);
    EXPECT_EQ(static_cast<int>(a.editor.getProperties().getWithDefault("nativeAsyncRenderFailures", 0)), 0);
}

} // namespace
