/*
 * Builds the two update dialogs, a panel with release notes and installer controls and a small
 * banner, and keeps them in step with the update service. Their refresh methods derive texts and
 * button states from a service snapshot, while clicks call the service and then refresh or hide
 * the dialog. The one piece of update state held here is the panel's hand-off error, which
 * outlives a refresh.
 */
#include "ui/updates/UpdateDialogs.h"

#include "ui/foundation/FormattedText.h"
#include "ui/foundation/I18n.h"
#include "ui/foundation/Tembra3LookAndFeel.h"
#include "ui/foundation/Typography.h"

using tembra::services::distribution::UpdateConfig;
using tembra::services::distribution::UpdateSnapshot;

namespace tembra::ui::updates
{
void paintDialogFrame(juce::Graphics& g, juce::Component& dialog, float outlineThickness)
{
    // Without the Tembra3 look and feel there is no palette to draw with, so the dialog paints
    // nothing.
    const auto* lookAndFeel = dynamic_cast<Tembra3LookAndFeel*>(&dialog.getLookAndFeel());
    if (lookAndFeel == nullptr)
        return;
    const auto& palette = lookAndFeel->getPalette();
    g.setColour(palette.panelRaised);
    g.fillRoundedRectangle(dialog.getLocalBounds().toFloat(), 8.0f);
    g.setColour(palette.accent);
    // Inset by 1 so that the stroke, centred on this edge, stays inside the bounds: at 1.5 thick
    // it reaches 0.75 outwards. The max keeps a dialog under 2 pixels from getting a negative
    // size.
    const juce::Rectangle<float> edge(1.0f, 1.0f, static_cast<float>(std::max(0, dialog.getWidth() - 2)),
                                      static_cast<float>(std::max(0, dialog.getHeight() - 2)));
    g.drawRoundedRectangle(edge, 8.0f, outlineThickness);
}

juce::String versionLine(const UpdateConfig& config, const UpdateSnapshot& snapshot)
{
    auto line = "Installed: " + config.version + "  /  " + config.channel;
    if (snapshot.release)
        line << "    Available: " << snapshot.release->version;
    return line;
}

// A hand-off error takes the place of the service status, but a running download still adds its
// percentage. Rounding down shows 100% only at full progress: 0.426 gives 42% and 0.999 gives 99%.
juce::String statusLine(const UpdateSnapshot& snapshot, const juce::String& handoffError)
{
    auto line = handoffError.isNotEmpty() ? handoffError : snapshot.status;
    if (snapshot.downloading)
        line << "  " << static_cast<int>(std::floor(juce::jlimit(0.0f, 1.0f, snapshot.progress) * 100.0f)) << "%";
    return line;
}
} // namespace tembra::ui::updates

namespace
{
// A height of 0 keeps the label's default font. The minimum scale of 1.0 stops the label from
// squeezing long text horizontally.
void setUpLabel(juce::Component& parent, juce::Label& label, const juce::String& text, float height)
{
    label.setText(text, juce::dontSendNotification);
    if (height > 0.0f)
        label.setFont(tembra::ui::style::font(height, height >= 18.0f));
    label.setJustificationType(juce::Justification::topLeft);
    label.setMinimumHorizontalScale(1.0f);
    parent.addAndMakeVisible(label);
}
} // namespace

Tembra3UpdatesPanel::Tembra3UpdatesPanel(tembra::services::distribution::UpdateService& updateService)
    : service(updateService)
{
    setComponentID("updates.panel");
    setUpLabel(*this, title, "TEMBRA3 / UPDATES", 19.0f);
    setUpLabel(*this, versionLabel, {}, 0.0f);
    setUpLabel(*this, statusLabel, {}, 14.0f);
    setUpLabel(*this, warningLabel, warningText, 13.0f);
    setUpLabel(*this, laterNote, "Remind me in 24 hours.", 13.0f);
    setUpLabel(*this, skipNote, "Do not notify me about this version again.", 13.0f);
    notes.setComponentID("updates.notes");
    notes.setMultiLine(true, true);
    notes.setReadOnly(true);
    notes.setScrollbarsShown(true);
    addAndMakeVisible(notes);
    automaticToggle.setComponentID("updates.automatic");
    automaticToggle.setTooltip("Check once when Tembra3 opens. You can still check manually.");
    automaticToggle.onClick = [this] {
        service.setAutomatic(automaticToggle.getToggleState());
        refresh();
    };
    addAndMakeVisible(automaticToggle);

    checkButton.setComponentID("updates.check");
    downloadButton.setComponentID("updates.download");
    runButton.setComponentID("updates.run");
    folderButton.setComponentID("updates.folder");
    laterButton.setComponentID("updates.later");
    skipButton.setComponentID("updates.skip");
    checkButton.onClick = [this] { refresh(); };
    downloadButton.onClick = [this] {
        service.download();
        refresh();
    };
    runButton.onClick = [this] { runInstallerPressed(); };
    folderButton.onClick = [this] {
        // The file may have been deleted since the last refresh, so its path is read and its
        // existence checked again at the click.
        const juce::File installer(service.snapshot().installerPath);
        if (installer != juce::File() && installer.existsAsFile())
            installer.revealToUser();
    };
    cancelButton.onClick = [this] { service.cancel(); };
    laterButton.onClick = [this] {
        service.remindLater();
        setVisible(false);
    };
    skipButton.onClick = [this] {
        service.skipVersion();
        setVisible(false);
    };
    // Closing calls neither remindLater nor skipVersion, so it is a different answer from the two
    // buttons above.
    closeButton.onClick = [this] {
        service.acknowledgeUpdateNotice();
        setVisible(false);
    };
    for (auto* button : { &checkButton, &downloadButton, &runButton, &folderButton, &cancelButton, &laterButton, &skipButton, &closeButton })
        addAndMakeVisible(button);
    refresh();
}

Tembra3UpdatesPanel::~Tembra3UpdatesPanel() = default;

// The sound must be saved before the installer starts, so a failed prepareInstall returns ahead of
// runInstaller. Its message stays in handoffError and replaces the status on later refreshes,
// until the next press clears it.
void Tembra3UpdatesPanel::runInstallerPressed()
{
    handoffError.clear();
    if (!runAllowed)
        return;
    if (prepareInstall)
    {
        const auto result = prepareInstall();
        if (result.failed())
        {
            handoffError = result.getErrorMessage();
            refresh();
            return;
        }
    }
    service.runInstaller();
    refresh();
}

// Takes one snapshot so that the labels and buttons describe the same moment. It is called after
// clicks and, while the panel is open, by the editor's page refresh, so it must be cheap to repeat
// and leave unchanged notes alone.
void Tembra3UpdatesPanel::refresh()
{
    const auto snapshot = service.snapshot();
    versionLabel.setText(tembra::ui::updates::versionLine(service.getConfig(), snapshot), juce::dontSendNotification);
    statusLabel.setText(tembra::ui::updates::statusLine(snapshot, handoffError), juce::dontSendNotification);
    const auto notesText = snapshot.release ? snapshot.release->notes
                                            : tembra::ui::i18n::tr("Release notes will appear here when a newer verified release is available.");
    if (notes.getText() != notesText)
        notes.setText(notesText, false);

    automaticToggle.setToggleState(snapshot.automatic, juce::dontSendNotification);
    automaticToggle.setEnabled(false);
    checkButton.setEnabled(false);

    const bool known = snapshot.release.has_value();
    const bool busy = snapshot.isBusy();
    // The file is looked up on each refresh, so an installer deleted from disk brings the download
    // button back.
    const bool saved = snapshot.installerPath.isNotEmpty() && juce::File(snapshot.installerPath).existsAsFile();
    downloadButton.setVisible(!saved);
    downloadButton.setEnabled(known && !busy);
    runButton.setVisible(saved);
    // EditorUpdateParts sets runAllowed from its standalone hook, so inside a host the button
    // stays disabled and carries the warning as its tooltip.
    runButton.setEnabled(runAllowed && !busy);
    runButton.setTooltip(runAllowed ? juce::String() : juce::String(warningText));
    folderButton.setVisible(saved);
    folderButton.setEnabled(!busy);
    cancelButton.setVisible(busy);
    laterButton.setEnabled(known);
    skipButton.setEnabled(known);
}

void Tembra3UpdatesPanel::paint(juce::Graphics& g) { tembra::ui::updates::paintDialogFrame(g, *this, 1.5f); }

void Tembra3UpdatesPanel::resized()
{
    const int w = getWidth();
    // Two equal columns with margins and a gap of 24: a width of 620 gives 274, so they span 24 to
    // 298 and 322 to 596.
    const int a = (w - 72) / 2;
    title.setBounds(24, 17, 500, 30);
    closeButton.setBounds(w - 90, 18, 66, 28);
    versionLabel.setBounds(24, 55, w - 48, 28);
    statusLabel.setBounds(24, 90, w - 48, 50);
    notes.setBounds(24, 147, w - 48, 155);
    warningLabel.setBounds(24, 315, w - 48, 60);
    automaticToggle.setBounds(24, 386, w - 48, 28);
    checkButton.setBounds(24, 430, 135, 36);
    downloadButton.setBounds(169, 430, 190, 36);
    // Shares the download button's place, which works because refresh shows exactly one of the
    // two.
    runButton.setBounds(169, 430, 190, 36);
    folderButton.setBounds(369, 430, 170, 36);
    cancelButton.setBounds(549, 430, w - 573, 36);
    laterNote.setBounds(24, 484, a, 38);
    skipNote.setBounds(a + 48, 484, a, 38);
    laterButton.setBounds(24, 532, a, 36);
    skipButton.setBounds(a + 48, 532, a, 36);
}

Tembra3UpdateNotice::Tembra3UpdateNotice(tembra::services::distribution::UpdateService& updateService, std::function<void()> viewCallback)
    : service(updateService), onView(std::move(viewCallback))
{
    setComponentID("updates.notice");
    setUpLabel(*this, title, {}, 18.0f);
    setUpLabel(*this, text, {}, 0.0f);
    viewButton.setComponentID("updates.notice.details");
    laterButton.setComponentID("updates.notice.later");
    closeButton.setComponentID("updates.notice.close");
    viewButton.onClick = [this] {
        // Hidden before the callback, which opens the updates panel, so the banner does not stay
        // up beside it.
        setVisible(false);
        if (onView)
            onView();
    };
    laterButton.onClick = [this] {
        service.remindLater();
        setVisible(false);
    };
    // Copies the handler as it stands now, so it has to follow the assignment above. Closing the
    // banner therefore also asks for a later reminder, unlike closing the panel.
    closeButton.onClick = laterButton.onClick;
    for (auto* button : { &viewButton, &laterButton, &closeButton })
        addAndMakeVisible(button);
    refresh();
}

Tembra3UpdateNotice::~Tembra3UpdateNotice() = default;

void Tembra3UpdateNotice::refresh()
{
    const auto snapshot = service.snapshot();
    // The constructor calls this too, when there may be no release yet; the version is then left
    // empty.
    tembra::ui::i18n::setFormattedText(title, "Tembra3 %1 is available",
                                       { snapshot.release ? snapshot.release->version : juce::String() });
    text.setText("You can install the update when you finish working.", juce::dontSendNotification);
    tembra::ui::i18n::refreshAccessibility(*this);
}

void Tembra3UpdateNotice::paint(juce::Graphics& g) { tembra::ui::updates::paintDialogFrame(g, *this, 1.0f); }

void Tembra3UpdateNotice::resized()
{
    title.setBounds(24, 20, 480, 30);
    text.setBounds(24, 61, 532, 44);
    // This row ends where the text does: 252 + 304 and 24 + 532 both give 556. Only the close
    // button follows the width.
    viewButton.setBounds(24, 124, 216, 38);
    laterButton.setBounds(252, 124, 304, 38);
    closeButton.setBounds(getWidth() - 40, 10, 30, 30);
}
