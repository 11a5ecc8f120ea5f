// Saves pictures of the editor: opens a processor's editor in a window on the
// X display (scripts/editor-screenshots starts an Xvfb for it), lets it paint,
// then writes the whole X screen ("screen.png", a real screenshot) and the
// editor's own picture ("editor.png") for each requested scale.
//
// Usage: tembra3-editor-screenshots <output folder> [options] [scale ...]
//   --pages               every tab page as well, at each scale
//   --tabs 0,1,7          only these tab pages (numbers in tab order)
//   --views               the preset browser, the save drawer and the
//                         OPTIONS menu as well
//   --languages de,ru     one set per interface language (file names start
//                         with the code); default: the system language
//   --text-sizes 100,130  one set per text size (percent) in each language
// User files go to a scratch folder unless TEMBRA3_USER_DATA_ROOT is set.
#include "plugin/processor/PluginProcessor.h"
#include "tools/editor-screenshots/ScreenGrab.h"
#include "ui/PluginEditor.h"
#include "ui/foundation/I18n.h"
#include "ui/foundation/Typography.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace
{
// Xlib's default handler ends the process on a protocol error. This one drops the error, so a
// failed request shows up as a null result at its caller.
int ignoreXError(Display*, XErrorEvent*) { return 0; }

// Has no title bar buttons and ignores closing: main opens and closes it, and the editor inside
// belongs to main as well.
class EditorWindow : public juce::DocumentWindow
{
public:
    EditorWindow() : juce::DocumentWindow("Tembra3", juce::Colours::black, 0) {}
    void closeButtonPressed() override {}
};

// Painting, timers and window events run only while the message loop turns, so main calls this
// after each change it wants to see on screen.
void turnLoop(int ms)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil(ms);
}

// Depth first, with the root itself checked before its children; the first match wins, and nullptr
// means that no component has the id.
juce::Component* findById(juce::Component& root, const juce::String& id)
{
    if (root.getComponentID() == id)
        return &root;
    for (auto* child : root.getChildren())
        if (auto* found = findById(*child, id))
            return found;
    return nullptr;
}

// Presses a header button as a click would.
bool press(juce::Component& editor, const juce::String& id)
{
    auto* button = dynamic_cast<juce::Button*>(findById(editor, id));
    // False when the id is missing, is not a button or has no handler, so the caller can count a
    // failure instead of calling an empty function.
    if (button == nullptr || button->onClick == nullptr)
        return false;
    button->onClick();
    return true;
}

// Moves i on to the value it consumes, so main's loop does not read that value again as a scale.
// "--tabs 0,1,7" gives three entries; an option at the very end gives an empty list.
juce::StringArray listAfter(int& i, int argc, char** argv)
{
    return i + 1 < argc ? juce::StringArray::fromTokens(argv[++i], ",", "") : juce::StringArray();
}

// The position of a percentage in the typography table, which is what setIndex takes, or -1 when
// the table lacks it.
int sizeIndex(const juce::String& percent)
{
    for (std::size_t i = 0; i < tembra::ui::typography::percentages.size(); ++i)
        if (tembra::ui::typography::percentages[i] == percent.getIntValue())
            return static_cast<int>(i);
    return -1;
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
    // A relative folder is resolved against the working directory; an absolute path is used as it
    // is.
    const juce::File output = juce::File::getCurrentWorkingDirectory().getChildFile(argv[1]);
    output.createDirectory();
    juce::TemporaryFile scratch;
    // Set before the processor is created, so that its user files land in the scratch folder. A
    // root given by the caller is left alone.
    if (std::getenv("TEMBRA3_USER_DATA_ROOT") == nullptr)
    {
        scratch.getFile().createDirectory();
        setenv("TEMBRA3_USER_DATA_ROOT", scratch.getFile().getFullPathName().toRawUTF8(), 1);
    }

    XSetErrorHandler(ignoreXError);
    juce::ScopedJuceInitialiser_GUI gui;
    juce::StringArray scales, tabs, languages, textSizes;
    bool views = false;
    for (int i = 2; i < argc; ++i)
    {
        const juce::String argument(argv[i]);
        if (argument == "--pages")
            for (int tab = 0; tab < Tembra3AudioProcessorEditor::tabCount; ++tab)
                tabs.addIfNotAlreadyThere(juce::String(tab));
        else if (argument == "--tabs")
            tabs.addArray(listAfter(i, argc, argv));
        else if (argument == "--views")
            views = true;
        else if (argument == "--languages")
            languages.addArray(listAfter(i, argc, argv));
        else if (argument == "--text-sizes")
            textSizes.addArray(listAfter(i, argc, argv));
        else
            scales.add(argument);
    }
    // Scales stay text, because they also become part of the file names.
    if (scales.isEmpty())
        scales.add("1.0");
    // Sizes are checked before any editor opens, so a wrong one stops the run before it has
    // written pictures. A language is checked only when its turn comes.
    for (const auto& size : textSizes)
        if (sizeIndex(size) < 0)
        {
            std::fprintf(stderr, "text size %s is not one of 100, 110, 120, 130\n", size.toRawUTF8());
            return 2;
        }
    const bool ownLanguages = !languages.isEmpty(), ownSizes = !textSizes.isEmpty();
    // One empty entry keeps the nested loops below running once; ownLanguages and ownSizes
    // remember that nothing was asked for, so no setting or file prefix follows from it.
    if (!ownLanguages)
        languages.add({});
    if (!ownSizes)
        textSizes.add({});

    struct Shot
    {
        juce::String language, textSize, scale;
    };
    // Scale changes fastest and language slowest: two languages, two sizes and two scales give
    // eight shots.
    std::vector<Shot> shots;
    for (const auto& language : languages)
        for (const auto& textSize : textSizes)
            for (const auto& scale : scales)
                shots.push_back({ language, textSize, scale });

    int failures = 0;
    {
        // One processor serves all shots. The inner block destroys it before the scratch folder is
        // deleted and before the GUI shuts down.
        Tembra3AudioProcessor processor;
        for (const auto& [language, textSize, scale] : shots)
        {
            if (ownLanguages && !tembra::ui::i18n::setLanguage(language, false))
            {
                std::fprintf(stderr, "unknown language %s\n", language.toRawUTF8());
                return 2;
            }
            if (ownSizes)
                tembra::ui::typography::setIndex(sizeIndex(textSize), false);
            // Language de, size 130 and scale 0.75 give the stem "de-130-scale-0.75".
            juce::String prefix;
            if (ownLanguages)
                prefix << language << "-";
            if (ownSizes)
                prefix << textSize << "-";
            // Both properties are in the state before the editor is made, so it can read them
            // while it is being built.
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
            const auto stem = prefix + "scale-" + scale;
            const auto screen = tembra::screengrab::captureScreen();
            // Drawn by the component itself, not read from the X screen, so it shows the editor
            // without the window around it.
            const auto own = editor->createComponentSnapshot(editor->getLocalBounds(), true, 1.0f);
            using tembra::screengrab::savePng;
            const bool ok = screen.isValid() && savePng(screen, output.getChildFile(stem + "-screen.png"))
                            && savePng(own, output.getChildFile(stem + "-editor.png"));
            std::printf("%s: editor %d x %d -> %s\n", stem.toRawUTF8(), editor->getWidth(), editor->getHeight(),
                        ok ? output.getChildFile(stem + "-screen.png").getFullPathName().toRawUTF8() : "FAILED");
            // A failed picture is counted and the run goes on; the count decides the exit code.
            failures += ok ? 0 : 1;
            const auto shoot = [&](const juce::String& what) {
                const auto name = stem + "-" + what + "-screen.png";
                const bool shotOk = savePng(tembra::screengrab::captureScreen(), output.getChildFile(name));
                std::printf("%s: %s\n", name.toRawUTF8(), shotOk ? "saved" : "FAILED");
                failures += shotOk ? 0 : 1;
            };
            auto* tembraEditor = dynamic_cast<Tembra3AudioProcessorEditor*>(editor.get());
            if (tembraEditor != nullptr)
                for (const auto& tab : tabs)
                {
                    tembraEditor->showEditorPage(tab.getIntValue());
                    turnLoop(300);
                    // Padded to two digits so that files sort in tab order: tab 7 becomes
                    // "page-07".
                    shoot("page-" + tab.paddedLeft('0', 2));
                }
            if (tembraEditor != nullptr && views)
            {
                // Back to the first page, whatever tab was shot last, so the views have the same
                // background in each set.
                tembraEditor->showEditorPage(0);
                turnLoop(200);
                // The drawers open and close with their header buttons.
                for (const auto& [id, what] : { std::pair { "preset.browse", "browser" }, std::pair { "preset.save", "save" } })
                {
                    if (!press(*editor, id))
                    {
                        std::printf("%s: no %s button\n", stem.toRawUTF8(), id);
                        ++failures;
                        continue;
                    }
                    turnLoop(400);
                    shoot(what);
                    // The second press closes the drawer, keeping it out of the next picture.
                    press(*editor, id);
                    turnLoop(200);
                }
                // A popup menu on Xvfb stays open only while its window has the focus.
                window.toFront(true);
                turnLoop(100);
                if (press(*editor, "chrome.options"))
                {
                    turnLoop(500);
                    shoot("options");
                    juce::PopupMenu::dismissAllActiveMenus();
                    turnLoop(200);
                }
                else
                    ++failures;
            }
            // The window does not own the editor, so it lets go first; then the editor is deleted
            // while its processor still lives.
            window.clearContentComponent();
            window.setVisible(false);
            editor.reset();
            turnLoop(50);
        }
    }
    // Everything that might still write there is gone by now. Exit codes: 0 for all pictures
    // saved, 1 for some failed, 2 for bad arguments or no display.
    scratch.getFile().deleteRecursively();
    return failures == 0 ? 0 : 1;
}
