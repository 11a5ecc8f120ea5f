// Saves pictures of the editor: opens a processor's editor in a window on the
// X display (scripts/editor-screenshots starts an Xvfb for it), lets it paint,
// then writes the whole X screen ("screen.png", a real screenshot) and the
// editor's own picture ("editor.png") for each requested scale.
//
// Usage: tembra3-editor-screenshots <output folder> [--pages] [scale ...]
// With --pages every tab page is shot as well, at each scale.
// User files go to a scratch folder unless TEMBRA3_USER_DATA_ROOT is set.
#include "plugin/processor/PluginProcessor.h"
#include "tools/editor-screenshots/ScreenGrab.h"
#include "ui/PluginEditor.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdio>
#include <cstdlib>

namespace
{
int ignoreXError(Display*, XErrorEvent*) { return 0; }

class EditorWindow : public juce::DocumentWindow
{
public:
    EditorWindow() : juce::DocumentWindow("Tembra3", juce::Colours::black, 0) {}
    void closeButtonPressed() override {}
};

void turnLoop(int ms)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil(ms);
}
} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
    {
        std::fprintf(stderr, "usage: %s <output folder> [scale ...]\n", argv[0]);
        return 2;
    }
    if (std::getenv("DISPLAY") == nullptr)
    {
        std::fprintf(stderr, "DISPLAY is not set: run under xvfb-run (see scripts/editor-screenshots)\n");
        return 2;
    }
    const juce::File output = juce::File::getCurrentWorkingDirectory().getChildFile(argv[1]);
    output.createDirectory();
    juce::TemporaryFile scratch;
    if (std::getenv("TEMBRA3_USER_DATA_ROOT") == nullptr)
    {
        scratch.getFile().createDirectory();
        setenv("TEMBRA3_USER_DATA_ROOT", scratch.getFile().getFullPathName().toRawUTF8(), 1);
    }

    XSetErrorHandler(ignoreXError);
    juce::ScopedJuceInitialiser_GUI gui;
    juce::StringArray scales;
    bool everyPage = false;
    for (int i = 2; i < argc; ++i)
    {
        if (juce::String(argv[i]) == "--pages")
            everyPage = true;
        else
            scales.add(argv[i]);
    }
    if (scales.isEmpty())
        scales.add("1.0");

    int failures = 0;
    {
        Tembra3AudioProcessor processor;
        for (const auto& scale : scales)
        {
            processor.getParameterState().state.setProperty("uiScale", scale.getDoubleValue(), nullptr);
            processor.getParameterState().state.setProperty("uiFitToScreen", false, nullptr);
            std::unique_ptr<juce::AudioProcessorEditor> editor(processor.createEditorIfNeeded());
            EditorWindow window;
            window.setUsingNativeTitleBar(false);
            window.setTitleBarHeight(0);
            window.setContentNonOwned(editor.get(), true);
            window.setTopLeftPosition(0, 0);
            window.setVisible(true);
            turnLoop(800);
            const auto stem = "scale-" + scale;
            const auto screen = tembra::screengrab::captureScreen();
            const auto own = editor->createComponentSnapshot(editor->getLocalBounds(), true, 1.0f);
            using tembra::screengrab::savePng;
            const bool ok = screen.isValid() && savePng(screen, output.getChildFile(stem + "-screen.png"))
                            && savePng(own, output.getChildFile(stem + "-editor.png"));
            std::printf("%s: editor %d x %d -> %s\n", stem.toRawUTF8(), editor->getWidth(), editor->getHeight(),
                        ok ? output.getChildFile(stem + "-screen.png").getFullPathName().toRawUTF8() : "FAILED");
            failures += ok ? 0 : 1;
            if (auto* tembraEditor = dynamic_cast<Tembra3AudioProcessorEditor*>(editor.get()); tembraEditor != nullptr && everyPage)
                for (int tab = 0; tab < Tembra3AudioProcessorEditor::tabCount; ++tab)
                {
                    tembraEditor->showEditorPage(tab);
                    turnLoop(300);
                    const auto name = stem + "-page-" + juce::String(tab).paddedLeft('0', 2) + "-screen.png";
                    const bool pageOk = savePng(tembra::screengrab::captureScreen(), output.getChildFile(name));
                    std::printf("%s: %s\n", name.toRawUTF8(), pageOk ? "saved" : "FAILED");
                    failures += pageOk ? 0 : 1;
                }
            window.clearContentComponent();
            window.setVisible(false);
            editor.reset();
            turnLoop(50);
        }
    }
    scratch.getFile().deleteRecursively();
    return failures == 0 ? 0 : 1;
}
