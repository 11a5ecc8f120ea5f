#include "ui/foundation/ScriptedDialogs.h"

namespace tembra::ui::dialogs
{
namespace
{
Script* activeScript = nullptr;
}

ScopedScript::ScopedScript(Script script)
{
    jassert(activeScript == nullptr);
    activeScript = new Script(std::move(script));
}

ScopedScript::~ScopedScript()
{
    delete activeScript;
    activeScript = nullptr;
}

void chooseFile(std::unique_ptr<juce::FileChooser>& holder, const FileRequest& request,
                std::function<void(const juce::File&)> done)
{
    if (activeScript != nullptr)
    {
        holder.reset();
        const auto file = activeScript->chooseFile ? activeScript->chooseFile(request) : juce::File();
        done(file);
        return;
    }
    holder = std::make_unique<juce::FileChooser>(request.title, request.initialFile, request.patterns, true, false,
                                                 nullptr);
    int flags = juce::FileBrowserComponent::canSelectFiles;
    flags |= request.save ? juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::warnAboutOverwriting
                          : juce::FileBrowserComponent::openMode;
    holder->launchAsync(flags, [done = std::move(done)](const juce::FileChooser& chooser) { done(chooser.getResult()); });
}

void showWarning(const juce::String& title, const juce::String& message)
{
    if (activeScript != nullptr)
    {
        if (activeScript->alert)
            activeScript->alert(title, message);
        return;
    }
    juce::AlertWindow::showMessageBoxAsync(juce::MessageBoxIconType::WarningIcon, title, message);
}
} // namespace tembra::ui::dialogs
