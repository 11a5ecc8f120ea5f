/*
 * Shows the state of the local log and exports a support ZIP without blocking the interface. An
 * export runs through exportReport, exportTo and finish: the language is fixed at the start and
 * handed along, and the export button stays disabled from exportTo until finish. Both asynchronous
 * steps hold a SafePointer, since the panel may be deleted while a chooser or an export is still
 * open. refresh rewrites the fixed texts and the status line but leaves the export feedback alone.
 */
#include "ui/dialogs/Tembra3DiagnosticsPanel.h"

#include "plugin/processor/PluginProcessor.h"
#include "plugin/processor/Tembra3SupportReport.h"
#include "ui/foundation/I18n.h"
#include "ui/dialogs/DialogSurface.h"
#include "ui/foundation/Typography.h"

namespace
{
// The strings fill the Texts struct by position, so both tables must keep the order of its fields;
// a swap would compile and show the wrong text.
const Tembra3DiagnosticsPanel::Texts english {
    "HELP / DIAGNOSTICS",
    "Local log: ",
    "recording",
    "unavailable \xe2\x80\x94 check folder permissions",
    "    Exception reports: ",
    "OPEN LOG FOLDER",
    "SAVE SUPPORT ZIP",
    "CLOSE",
    "Save local support report",
    "Saving\xe2\x80\xa6",
    "ZIP saved. You can share it with support.",
    "Could not save the report. Choose another folder.",
    "Logs record the version, instance lifecycle, state save/restore and technical settings.\n\n"
    "Native reports record an exception code and location inside Tembra3. The host may handle an exception; a report "
    "does not always mean a crash. Abrupt host termination may prevent a report.\n\n"
    "The ZIP contains only our logs, reports and technical settings. No project, audio, MIDI, email or license keys. "
    "Nothing is uploaded automatically.",
};

// Some literals are split because a hex escape takes in every hex digit that follows: in "\xbc"
// "esz" the letter e would otherwise become part of the escape.
const Tembra3DiagnosticsPanel::Texts polish {
    "POMOC / DIAGNOSTYKA",
    "Log lokalny: ",
    "aktywny",
    "niedost\xc4\x99pny \xe2\x80\x94 sprawd\xc5\xba uprawnienia folderu",
    "    Raporty wyj\xc4\x85tk\xc3\xb3w: ",
    "OTW\xc3\x93RZ FOLDER LOG\xc3\x93W",
    "ZAPISZ RAPORT ZIP",
    "ZAMKNIJ",
    "Zapisz lokalny raport diagnostyczny",
    "Zapisywanie\xe2\x80\xa6",
    "Raport ZIP zapisany. Mo\xc5\xbc" "esz przekaza\xc4\x87 go do wsparcia.",
    "Nie uda\xc5\x82o si\xc4\x99 zapisa\xc4\x87 raportu. Wybierz inny folder.",
    "Logi zapisuj\xc4\x85 wersj\xc4\x99, uruchomienie instancji, odczyt/zapis stanu oraz ustawienia techniczne.\n\n"
    "Raport natywny zapisuje kod wyj\xc4\x85tku i miejsce w module Tembra3. Host mo\xc5\xbc"
    "e przechwyci\xc4\x87 taki wyj\xc4\x85tek; raport nie zawsze oznacza awari\xc4\x99. Nag\xc5\x82"
    "e zamkni\xc4\x99" "cie hosta mo\xc5\xbc" "e nie pozwoli\xc4\x87 na zapis raportu.\n\n"
    "Eksport ZIP zawiera wy\xc5\x82\xc4\x85" "cznie nasze logi, raporty i ustawienia techniczne. Bez projektu, audio, MIDI, "
    "e-maila i kluczy licencji. Nic nie jest wysy\xc5\x82" "ane automatycznie.",
};

// The tables hold UTF-8 bytes, and juce::String's plain char constructor expects ASCII, so table
// texts go through here.
juce::String utf8(const char* text)
{
    return juce::String::fromUTF8(text);
}

bool interfaceIsPolish()
{
    return tembra::ui::i18n::language() == "pl";
}
} // namespace

const Tembra3DiagnosticsPanel::Texts& Tembra3DiagnosticsPanel::texts(bool polishTexts) noexcept
{
    return polishTexts ? polish : english;
}

Tembra3DiagnosticsPanel::Tembra3DiagnosticsPanel(Tembra3AudioProcessor& owner) : processor(owner)
{
    setComponentID("options.diagnostics");
    title.setFont(tembra::ui::style::font(18.0f, true));
    info.setFont(tembra::ui::style::font(13.0f));
    info.setJustificationType(juce::Justification::topLeft);
    feedback.setJustificationType(juce::Justification::topLeft);
    for (auto* label : { &title, &status, &info, &feedback })
        addAndMakeVisible(*label);

    openFolderButton.setComponentID("diagnostics.openFolder");
    exportButton.setComponentID("diagnostics.export");
    closeButton.setComponentID("diagnostics.close");
    openFolderButton.onClick = [this] {
        tembra::platform::openFolderInFileBrowser(processor.getDiagnostics().getFolder(), folderLauncher);
    };
    exportButton.onClick = [this] { exportReport(); };
    // Closing only hides the panel, so its feedback text and any running export carry on.
    closeButton.onClick = [this] { setVisible(false); };
    for (auto* button : { &openFolderButton, &exportButton, &closeButton })
        addAndMakeVisible(*button);
    refresh();
}

Tembra3DiagnosticsPanel::~Tembra3DiagnosticsPanel() = default;

// The status is put together from four parts, for example "Local log: recording    Exception
// reports: 2". Nothing here updates by itself: call this again after a change of language or log
// state.
void Tembra3DiagnosticsPanel::refresh()
{
    const auto& t = texts(interfaceIsPolish());
    auto& service = processor.getDiagnostics();
    title.setText(utf8(t.title), juce::dontSendNotification);
    status.setText(utf8(t.statusFirst) + utf8(service.isRunning() ? t.recording : t.unavailable) + utf8(t.statusSecond)
                       + juce::String(service.exceptionReports()),
                   juce::dontSendNotification);
    info.setText(utf8(t.info), juce::dontSendNotification);
    openFolderButton.setButtonText(utf8(t.openFolder));
    exportButton.setButtonText(utf8(t.exportZip));
    closeButton.setButtonText(utf8(t.close));
}

void Tembra3DiagnosticsPanel::exportReport()
{
    // Read once, before the chooser opens, so a language change during the export does not mix two
    // languages in its messages.
    const bool polishTexts = interfaceIsPolish();
    const auto defaultFile = juce::File::getSpecialLocation(juce::File::userDocumentsDirectory)
                                 .getChildFile("Tembra3-support-" + juce::Time::getCurrentTime().formatted("%Y%m%d-%H%M%S") + ".zip");
    // launchAsync returns at once and the chooser must live until its callback, hence the member;
    // a local would be destroyed while the dialog is open.
    chooser = std::make_unique<juce::FileChooser>(utf8(texts(polishTexts).chooserTitle), defaultFile, "*.zip");
    const auto chooserFlags = juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                     | juce::FileBrowserComponent::warnAboutOverwriting;
    chooser->launchAsync(chooserFlags, [safe = juce::Component::SafePointer<Tembra3DiagnosticsPanel>(this), polishTexts](const juce::FileChooser& c) {
        const auto chosen = c.getResult();
        // An empty File is how the chooser reports a cancel. The panel is tested first because it
        // may have gone while the dialog was open.
        if (safe == nullptr || chosen == juce::File())
            return; // closed, or cancelled: nothing changes
        safe->exportTo(chosen, polishTexts);
    });
}

void Tembra3DiagnosticsPanel::exportTo(const juce::File& chosen, bool polishTexts)
{
    // Replaces an existing extension and does not just append one: "report.txt" becomes
    // "report.zip".
    const auto target = chosen.withFileExtension("zip");
    const auto text = Tembra3SupportReport::systemText(processor);
    // Prevents a second export from the button while one is running. Each path from here must end
    // in finish, which enables it again.
    exportButton.setEnabled(false);
    feedback.setText(utf8(texts(polishTexts).saving), juce::dontSendNotification);
    const juce::Component::SafePointer<Tembra3DiagnosticsPanel> safe(this);
    // The result is posted to the message thread, whichever thread reports it, and the panel is
    // tested there, just before it is used.
    const auto complete = [safe, polishTexts](bool ok) {
        juce::MessageManager::callAsync([safe, polishTexts, ok] {
            if (safe != nullptr)
                safe->finish(ok, polishTexts);
        });
    };
    // A refused export goes through the same callback, so the failure text appears and the button
    // comes back.
    if (!processor.getDiagnostics().exportAsync(target, text, complete))
        complete(false);
}

void Tembra3DiagnosticsPanel::finish(bool ok, bool polishTexts)
{
    exportButton.setEnabled(true);
    const auto& t = texts(polishTexts);
    feedback.setText(utf8(ok ? t.saved : t.failed), juce::dontSendNotification);
}

void Tembra3DiagnosticsPanel::paint(juce::Graphics& g)
{
    // Inset 0.5 and shrink 1 centre the one-unit outline half a unit inside the bounds: at width
    // 600 it runs from 0.5 to 599.5.
    tembra::ui::paintDialogSurface(g, *this, 0.5f, 1.0f, 1.0f);
}

// Texts are placed from the top and buttons from the bottom. The feedback ends at y 374 and the
// buttons start at h - 60, so they stay apart from a height of 434; the export button ends at x
// 447, which needs a width of at least 597 to clear CLOSE.
void Tembra3DiagnosticsPanel::resized()
{
    const int w = getWidth(), h = getHeight();
    title.setBounds(24, 20, w - 48, 30);
    status.setBounds(24, 58, w - 48, 30);
    info.setBounds(24, 94, w - 48, 234);
    feedback.setBounds(24, 332, w - 48, 42);
    openFolderButton.setBounds(24, h - 60, 205, 36);
    exportButton.setBounds(242, h - 60, 205, 36);
    closeButton.setBounds(w - 150, h - 60, 126, 36);
}
