// The editor's file dialogs and message boxes, answered by a script in tests.
// Without a script a dialog is the framework's asynchronous chooser (kept
// alive by the caller's holder; the desktop's own dialog where zenity or
// kdialog is installed, the framework's built-in one otherwise) and a box
// the framework's asynchronous alert; with a script, the script's answer
// arrives at once and nothing opens. Message thread.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace tembra::ui::dialogs
{
struct FileRequest
{
    juce::String title;
    juce::File initialFile;
    juce::String patterns;
    bool save = false;        // save mode with an overwrite warning, else open mode
    bool directories = false; // choose one folder instead of one file
};

enum class BoxKind
{
    warning,
    information,
    confirmation
};

struct BoxRequest
{
    BoxKind kind = BoxKind::warning;
    juce::String title, message;
    juce::String okText, cancelText; // confirmation only
};

// What a test answers: the chosen file (the empty file cancels) and the boxes
// it saw (a confirmation is accepted when `box` returns true).
struct Script
{
    using ChooseFile = std::function<juce::File(const FileRequest&)>;
    using Alert = std::function<void(const juce::String& title, const juce::String& message)>;
    using Box = std::function<bool(const BoxRequest&)>;

    Script(ChooseFile chooser = {}, Alert alerts = {}, Box boxes = {})
        : chooseFile(std::move(chooser)), alert(std::move(alerts)), box(std::move(boxes))
    {
    }

    ChooseFile chooseFile;
    Alert alert;
    Box box;
};

// Installs a script for its lifetime (one at a time).
class ScopedScript
{
public:
    explicit ScopedScript(Script script);
    ~ScopedScript();
    JUCE_DECLARE_NON_COPYABLE(ScopedScript)
};

// Asks for one file or folder; `done` receives the choice or the empty file.
// The chooser is stored in `holder`, replacing (and deleting) the last one.
void chooseFile(std::unique_ptr<juce::FileChooser>& holder, const FileRequest& request,
                std::function<void(const juce::File&)> done);
// An asynchronous warning box with its default button.
void showWarning(const juce::String& title, const juce::String& message);
// An asynchronous information box with its default button.
void showInformation(const juce::String& title, const juce::String& message);
// An asynchronous OK / Cancel box with the warning icon; `done` receives true
// for OK. `associated` (may be null) is the component the box belongs to.
void confirm(const BoxRequest& request, juce::Component* associated, std::function<void(bool)> done);
} // namespace tembra::ui::dialogs
