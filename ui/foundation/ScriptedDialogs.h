// The editor's file dialogs and alert boxes, answered by a script in tests.
// Without a script a dialog is the framework's asynchronous native chooser
// (kept alive by the caller's holder) and an alert the framework's warning
// box; with one, the script's answer arrives at once and nothing opens.
// Message thread.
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
    bool save = false; // save mode with an overwrite warning, else open mode
};

// What a test answers: the chosen file (the empty file cancels) and the alerts it saw.
struct Script
{
    std::function<juce::File(const FileRequest&)> chooseFile;
    std::function<void(const juce::String& title, const juce::String& message)> alert;
};

// Installs a script for its lifetime (one at a time).
class ScopedScript
{
public:
    explicit ScopedScript(Script script);
    ~ScopedScript();
    JUCE_DECLARE_NON_COPYABLE(ScopedScript)
};

// Asks for one file; `done` receives the chosen file or the empty file. The
// native chooser is stored in `holder`, replacing (and deleting) the last one.
void chooseFile(std::unique_ptr<juce::FileChooser>& holder, const FileRequest& request,
                std::function<void(const juce::File&)> done);
// An asynchronous warning box with its default button.
void showWarning(const juce::String& title, const juce::String& message);
} // namespace tembra::ui::dialogs
