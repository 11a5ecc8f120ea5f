// The pad's side of the motion exchange: COPY and PASTE through the
// clipboard, SAVE and LOAD through an asynchronous file dialog on the
// "Vector Motion" folder, and the alert that reports a refused document.
#include "ui/vector/Tembra3VectorPad.h"

#include "ui/foundation/I18n.h"

namespace
{
using Exchange = Tembra3VectorMotionExchange;
namespace i18n = tembra::ui::i18n;

// The values are the integer codes that exchangeMotion() receives and casts, so renumbering one
// changes which action its callers get.
enum class ExchangeAction
{
    copy = 0,
    paste = 1,
    save = 2,
    load = 3
};
} // namespace

// Paste and copy finish here. Save and load go on to completeExchange(), either directly through
// the chooseFile hook or later from the dialog's callback.
void Tembra3VectorPad::exchangeMotion(int operation)
{
    if (operation < 0 || operation > 3)
        return;
    const auto action = static_cast<ExchangeAction>(operation);
    // Every interaction ends first: the exchange may replace the route.
    resetInteraction();

    // The pad is reloaded and repainted whether or not the text decodes; a refused document adds
    // only the alert.
    if (action == ExchangeAction::paste)
    {
        Exchange::Document document;
        juce::String error;
        const auto text = readClipboard ? readClipboard() : juce::String();
        if (Exchange::decode(text, processor, document, error))
            Exchange::apply(processor, document);
        else
            showAlert(error);
        reloadPath();
        refreshButtons();
        repaint();
        return;
    }

    // The motion is captured before a file is picked, so a save writes the state at the moment of
    // the request, even if the motion changes while the dialog is open.
    const auto captured = Exchange::capture(processor);
    if (action != ExchangeAction::load && Exchange::lacksRoute(captured))
        return;
    if (action == ExchangeAction::copy)
    {
        if (writeClipboard)
            writeClipboard(Exchange::encode(captured));
        return;
    }

    const auto folder = Exchange::motionFolder();
    if (action == ExchangeAction::save && !folder.isDirectory() && !folder.createDirectory().wasOk())
    {
        showAlert("Cannot create the Vector Motion folder.");
        return;
    }
    // The dialog starts at the last file that was saved or loaded successfully, or at the default
    // name in the motion folder when there is none yet.
    const auto start = motionFile != juce::File() ? motionFile : folder.getChildFile(Exchange::defaultFileName);
    if (chooseFile)
    {
        completeExchange(operation, chooseFile(operation, start), captured);
        return;
    }
    const bool saving = action == ExchangeAction::save;
    // The chooser is held in a member because JUCE needs the object to outlive launchAsync(); a
    // local one would be destroyed on return and take its dialog with it.
    motionChooser = std::make_unique<juce::FileChooser>(i18n::tr(saving ? "Save Vector motion" : "Load Vector motion"),
                                                        start, "*.tbmotion", true);
    const int chooserFlags = juce::FileBrowserComponent::canSelectFiles
                    | (saving ? juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::warnAboutOverwriting
                              : juce::FileBrowserComponent::openMode);
    // The pad can be deleted while the dialog is open, so the callback holds a SafePointer and
    // does nothing once it is null.
    juce::Component::SafePointer<Tembra3VectorPad> weak(this);
    motionChooser->launchAsync(chooserFlags, [weak, operation, captured](const juce::FileChooser& chooser) {
        if (auto* pad = weak.getComponent())
            pad->completeExchange(operation, chooser.getResult(), captured);
    });
}

void Tembra3VectorPad::completeExchange(int operation, const juce::File& chosen, const Exchange::Document& captured)
{
    // A cancelled dialog gives an empty File, which leaves the pad untouched and shows no alert.
    if (chosen == juce::File())
        return;
    juce::String error;
    bool ok = false;
    juce::File file = chosen;
    if (static_cast<ExchangeAction>(operation) == ExchangeAction::save)
    {
        file = Exchange::withMotionExtension(chosen);
        ok = Exchange::save(file, captured, error);
    }
    else if (static_cast<ExchangeAction>(operation) == ExchangeAction::load)
        ok = Exchange::load(file, processor, error);
    else
        return;
    // Only a success is remembered, and for a save it is the name after withMotionExtension().
    if (ok)
        motionFile = file;
    else
        showAlert(error);
    reloadPath();
    refreshButtons();
    repaint();
}
