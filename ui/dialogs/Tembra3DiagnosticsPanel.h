// HELP / DIAGNOSTICS: where the local log is and whether it records, how many
// exception reports exist, what the log and the support ZIP hold, and the
// buttons OPEN LOG FOLDER, SAVE SUPPORT ZIP and CLOSE. Texts are English, or
// Polish while the interface language is "pl"; an export keeps the language
// it was started in. [message]
#pragma once

#include "services/platform/DesktopOpener.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class Tembra3AudioProcessor;

class Tembra3DiagnosticsPanel : public juce::Component
{
public:
    struct Texts
    {
        const char* title;
        const char* statusFirst;
        const char* recording;
        const char* unavailable;
        const char* statusSecond;
        const char* openFolder;
        const char* exportZip;
        const char* close;
        const char* chooserTitle;
        const char* saving;
        const char* saved;
        const char* failed;
        const char* info;
    };
    static const Texts& texts(bool polish) noexcept;

    explicit Tembra3DiagnosticsPanel(Tembra3AudioProcessor& processor);
    ~Tembra3DiagnosticsPanel() override;

    // Language, recording state and report count into every text.
    void refresh();
    // The export button: a save chooser, then exportTo().
    void exportReport();
    // Saves the ZIP at `target` (given the ".zip" extension) with the texts
    // of the language chosen when the export began; the result arrives on
    // the message thread.
    void exportTo(const juce::File& target, bool polish);

    // The opener OPEN LOG FOLDER uses (tests replace it).
    void setFolderLauncher(tembra::platform::ProgramLauncher launcher) { folderLauncher = std::move(launcher); }

    juce::String getStatusText() const { return status.getText(); }
    juce::String getFeedbackText() const { return feedback.getText(); }
    bool isExportEnabled() const { return exportButton.isEnabled(); }

    void paint(juce::Graphics& g) override;
    void resized() override;

private:
    void finish(bool ok, bool polish);

    Tembra3AudioProcessor& processor;
    juce::Label title, status, info, feedback;
    juce::TextButton openFolderButton, exportButton, closeButton;
    std::unique_ptr<juce::FileChooser> chooser;
    tembra::platform::ProgramLauncher folderLauncher;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(Tembra3DiagnosticsPanel)
};
