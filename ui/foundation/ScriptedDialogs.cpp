/*
 * Routes each file dialog and message box either to an installed script or to JUCE. Every entry
 * point tests the one shared script pointer first: when it is set, the answer is taken from the
 * script and `done` runs before the call returns. Otherwise an asynchronous JUCE dialog opens and
 * `done` runs later from its callback, so whatever `done` captures must still be valid then.
 */
#include "ui/foundation/ScriptedDialogs.h"

namespace tembra::ui::dialogs
{
namespace
{
Script* activeScript = nullptr;

void tellScript(const BoxRequest& request)
{
    // `box` takes precedence over `alert`, and its return value is ignored here because these
    // boxes ask nothing. With neither set the message is dropped.
    if (activeScript->box)
        activeScript->box(request);
    else if (activeScript->alert)
        activeScript->alert(request.title, request.message);
}
} // namespace

ScopedScript::ScopedScript(Script script)
{
    jassert(activeScript == nullptr);
    activeScript = new Script(std::move(script));
}

ScopedScript::~ScopedScript()
{
    // The pointer goes back to null, not to an earlier script, which is why scripts cannot be
    // nested.
    delete activeScript;
    activeScript = nullptr;
}

void chooseFile(std::unique_ptr<juce::FileChooser>& holder, const FileRequest& request,
                std::function<void(const juce::File&)> done)
{
    if (activeScript != nullptr)
    {
        holder.reset();
        // A script without a chooser function answers with the empty file, the same as a cancelled
        // dialog.
        const auto file = activeScript->chooseFile ? activeScript->chooseFile(request) : juce::File();
        done(file);
        return;
    }
    // JUCE uses the desktop's dialog where one is installed and falls back
    // to its own component otherwise; both answer through the same callback.
    holder = std::make_unique<juce::FileChooser>(request.title, request.initialFile, request.patterns, true, false,
                                                 nullptr);
    int flags = request.directories ? juce::FileBrowserComponent::canSelectDirectories
                                    : juce::FileBrowserComponent::canSelectFiles;
    flags |= request.save ? juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::warnAboutOverwriting
                          : juce::FileBrowserComponent::openMode;
    // `holder` must keep the chooser alive until the callback; a cancelled dialog yields the empty
    // file.
    holder->launchAsync(flags, [done = std::move(done)](const juce::FileChooser& chooser) { done(chooser.getResult()); });
}

void showWarning(const juce::String& title, const juce::String& message)
{
    if (activeScript != nullptr)
    {
        tellScript({ BoxKind::warning, title, message, {}, {} });
        return;
    }
    juce::AlertWindow::showMessageBoxAsync(juce::MessageBoxIconType::WarningIcon, title, message);
}

void showInformation(const juce::String& title, const juce::String& message)
{
    if (activeScript != nullptr)
    {
        tellScript({ BoxKind::information, title, message, {}, {} });
        return;
    }
    juce::AlertWindow::showMessageBoxAsync(juce::MessageBoxIconType::InfoIcon, title, message);
}

void confirm(const BoxRequest& request, juce::Component* associated, std::function<void(bool)> done)
{
    if (activeScript != nullptr)
    {
        auto asked = request;
        // Callers may leave `kind` at its default, warning, so the copy is corrected before the
        // script sees it.
        asked.kind = BoxKind::confirmation;
        // Without a `box` function the answer is Cancel; `alert` is not told.
        const bool accepted = activeScript->box ? activeScript->box(asked) : false;
        done(accepted);
        return;
    }
    juce::AlertWindow::showOkCancelBox(juce::MessageBoxIconType::WarningIcon, request.title, request.message,
                                       request.okText, request.cancelText, associated,
                                       juce::ModalCallbackFunction::create([done = std::move(done)](int result) {
                                           // JUCE passes 1 for OK and 0 for Cancel.
                                           done(result != 0);
                                       }));
}
} // namespace tembra::ui::dialogs
