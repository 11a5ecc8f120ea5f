// The PERFORMANCE / OPTIONS and HELP / DIAGNOSTICS dialogs on a real
// processor: what they show and what their controls write.
#include "plugin/processor/PluginProcessor.h"
#include "ui/dialogs/Tembra3DiagnosticsPanel.h"
#include "ui/dialogs/Tembra3PerformanceOptionsPanel.h"
#include "tests/ui/LookAndFeelTestKit.h"
#include "ui/foundation/I18n.h"
#include "ui/foundation/Tembra3LookAndFeel.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
// Drives the two dialogs the way a user would, finding controls by component ID, and checks the
// processor's options, the texts shown and the files written. Combo boxes are set with synchronous
// notification, so their effect can be read at once. Button clicks and exports finish through the
// message loop, so those tests pump it until a condition holds. Tests that switch language put it
// back through a guard. The picture tests paint whole panels and compare them with stored
// pictures.
template <typename Type>
Type& child(juce::Component& root, const juce::String& id)
{
    for (auto* c : root.getChildren())
        if (c->getComponentID() == id)
            if (auto* typed = dynamic_cast<Type*>(c))
                return *typed;
    // Searches direct children only. A child with the right ID but another type counts as missing
    // too. Throwing lets callers use the reference without a null check.
    throw std::runtime_error(("no child " + id).toStdString());
}

// Runs the message loop until the condition holds (a generous bound for slow machines).
template <typename Condition>
bool pumpUntil(Condition condition)
{
    // At most 6000 turns of 10 ms, about a minute. The condition is tested before each turn, so
    // one that already holds costs nothing.
    for (int i = 0; i < 6000 && !condition(); ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil(10);
    // Asked again, because the last turn may have made it true.
    return condition();
}

// Goes back to English, not to the language before, so it suits tests that otherwise run in
// English. A panel already built needs refresh() to show the new language.
struct ScopedLanguage
{
    explicit ScopedLanguage(const char* code) { tembra::ui::i18n::setLanguage(code, false); }
    ~ScopedLanguage() { tembra::ui::i18n::setLanguage("en", false); }
};
} // namespace

TEST(PerformanceOptions, StatusLineFormat)
{
    // 12.34 is shown with one decimal, as 12.3.
    EXPECT_EQ(Tembra3PerformanceOptionsPanel::statusText(12.34f, 40.0f, 3, 16, 0), "DSP 12.3%    PEAK 40.0%    VOICES 3 / 16    LATE 0");
    Tembra3AudioProcessor processor;
    Tembra3PerformanceOptionsPanel panel(processor);
    // The limit is taken from the processor, so the check does not depend on its default.
    EXPECT_TRUE(panel.getStatusText().endsWith("VOICES 0 / " + juce::String(processor.getProjectOptions().getEffectivePolyphony()) + "    LATE 0"));
}

// The first box edits the sound's voice limit while no limit is forced, and the project's override
// once one is.
TEST(PerformanceOptions, PolyphonyEditsTheSoundOrTheForcedLimit)
{
    Tembra3AudioProcessor processor;
    Tembra3PerformanceOptionsPanel panel(processor);
    auto& polyphony = child<juce::ComboBox>(panel, "options.choice0");
    auto& policy = child<juce::ComboBox>(panel, "options.choice1");
    auto* voiceLimit = processor.getParameterState().getRawParameterValue("voiceLimit");

    EXPECT_EQ(policy.getText(), "Use preset limit");
    // The synchronous notification runs the handler before this call returns. The item ID is the
    // number of voices, while the parameter stores a choice index.
    polyphony.setSelectedId(32, juce::sendNotificationSync); // fires the handler
    EXPECT_EQ(voiceLimit->load(), 3.0f) << "32 voices is choice 3 of the sound's voice limit";
    // -1 means that no limit is forced.
    EXPECT_EQ(processor.getProjectOptions().getPolyphonyOverride(), -1);

    policy.setSelectedId(3, juce::sendNotificationSync); // Force 8 voices
    EXPECT_EQ(processor.getProjectOptions().getPolyphonyOverride(), 8);
    // Choosing 16 first makes 32 a real change, because a combo box does not notify when its
    // selected ID stays the same.
    polyphony.setSelectedId(16, juce::sendNotificationSync);
    polyphony.setSelectedId(32, juce::sendNotificationSync);
    EXPECT_EQ(processor.getProjectOptions().getPolyphonyOverride(), 32);
    EXPECT_EQ(voiceLimit->load(), 3.0f) << "a forced limit leaves the sound alone";
    // The policy box follows an edit made in the other box.
    EXPECT_EQ(policy.getText(), "Force 32 voices");
    EXPECT_EQ(processor.getProjectOptions().getEffectivePolyphony(), 32);
}

TEST(PerformanceOptions, QualityChoicesAndPolicyItems)
{
    Tembra3AudioProcessor processor;
    Tembra3PerformanceOptionsPanel panel(processor);
    // Item IDs run two ahead of the override: 4 stores 2, and 2 stores 0 below.
    child<juce::ComboBox>(panel, "options.choice2").setSelectedId(4, juce::sendNotificationSync);
    EXPECT_EQ(processor.getProjectOptions().getEngineQualityOverride(), 2);
    child<juce::ComboBox>(panel, "options.choice3").setSelectedId(2, juce::sendNotificationSync);
    EXPECT_EQ(processor.getProjectOptions().getRenderQualityOverride(), 0);
    // 0 is a combo box's ID for no selection and maps to -1, no forced limit.
    EXPECT_EQ(Tembra3PerformanceOptionsPanel::overrideForPolicyItem(0), -1);
    EXPECT_EQ(Tembra3PerformanceOptionsPanel::overrideForPolicyItem(9), 64);
    EXPECT_EQ(Tembra3PerformanceOptionsPanel::policyItemForOverride(12), 1);
}

TEST(PerformanceOptions, LockEntireFxRackWritesOnlyItsOwnOption)
{
    Tembra3AudioProcessor processor;
    Tembra3PerformanceOptionsPanel panel(processor);
    child<juce::ToggleButton>(panel, "options.lockFx").triggerClick();
    // triggerClick posts a message, so the option changes only once the loop has run. A timeout
    // shows up in the loop below.
    pumpUntil([&] { return processor.getProjectOption("lockFx"); });
    // On a new processor the other options are off, so one that is on here was written by mistake.
    for (const auto& option : Tembra3PerformanceOptionsPanel::keys_)
        EXPECT_EQ(processor.getProjectOption(option.key), juce::String(option.key) == "lockFx") << option.key;
}

TEST(DiagnosticsDialog, ShowsTheLogStateInEnglishOrPolish)
{
    Tembra3AudioProcessor processor;
    Tembra3DiagnosticsPanel panel(processor);
    EXPECT_EQ(panel.getStatusText(), "Local log: recording    Exception reports: 0");
    EXPECT_EQ(child<juce::TextButton>(panel, "diagnostics.export").getButtonText(), "SAVE SUPPORT ZIP");
    {
        ScopedLanguage pl("pl");
        panel.refresh();
        EXPECT_EQ(panel.getStatusText(), juce::String::fromUTF8("Log lokalny: aktywny    Raporty wyjątków: 0"));
        EXPECT_EQ(child<juce::TextButton>(panel, "diagnostics.openFolder").getButtonText(), juce::String::fromUTF8("OTWÓRZ FOLDER LOGÓW"));
    }
    // texts(true) returns the Polish set, whatever the current language.
    EXPECT_EQ(juce::String::fromUTF8(Tembra3DiagnosticsPanel::texts(true).saved),
              juce::String::fromUTF8("Raport ZIP zapisany. Możesz przekazać go do wsparcia."));
    EXPECT_EQ(juce::String::fromUTF8(Tembra3DiagnosticsPanel::texts(true).failed),
              juce::String::fromUTF8("Nie udało się zapisać raportu. Wybierz inny folder."));
}

TEST(DiagnosticsDialog, AnExportGetsTheZipExtensionAndKeepsItsLanguage)
{
    Tembra3AudioProcessor processor;
    Tembra3DiagnosticsPanel panel(processor);
    // Beside the log folder, so the exported files do not mix with the logs.
    const auto folder = processor.getDiagnostics().getFolder().getSiblingFile("Exports");
    ASSERT_TRUE(folder.createDirectory().wasOk());

    // The .txt ending is replaced, not extended: the result is report.zip.
    panel.exportTo(folder.getChildFile("report.txt"), false);
    // The export button is off while an export runs and comes back on success or failure, so the
    // tests use it as the sign that the work is done.
    EXPECT_FALSE(panel.isExportEnabled());
    {
        ScopedLanguage pl("pl"); // switched while the export runs
        panel.refresh();
        ASSERT_TRUE(pumpUntil([&] { return panel.isExportEnabled(); }));
    }
    // The language is fixed when the export starts. It ended while Polish was active, yet the
    // feedback is English.
    EXPECT_EQ(panel.getFeedbackText(), "ZIP saved. You can share it with support.");
    const auto zipFile = folder.getChildFile("report.zip");
    ASSERT_TRUE(zipFile.existsAsFile());
    EXPECT_FALSE(folder.getChildFile("report.txt").exists());
    juce::ZipFile zip(zipFile);
    ASSERT_GE(zip.getNumEntries(), 2);
    // Entry 0 is the summary. The caller owns the stream, hence the unique_ptr.
    std::unique_ptr<juce::InputStream> summary(zip.createStreamForEntry(0));
    const auto text = summary->readEntireStreamAsString();
    // Pins the version and the order of the first lines, so a new version number has to be entered
    // here as well.
    EXPECT_TRUE(text.startsWith("Tembra3 support report\nversion=1.0.106\nos=")) << text;
    EXPECT_TRUE(text.contains("\nfx_slots=" + juce::String(processor.getActiveFxSlotCount()) + "\n"));
    EXPECT_TRUE(text.endsWith("\nNo project, audio, MIDI, account or license data. Export initiated by user.\n"));
    folder.deleteRecursively();
}

TEST(DiagnosticsDialog, AnUnwritableTargetReportsFailure)
{
    Tembra3AudioProcessor processor;
    Tembra3DiagnosticsPanel panel(processor);
    // The folder "missing" does not exist and is not created for the export, so the write fails.
    panel.exportTo(processor.getDiagnostics().getFolder().getChildFile("missing/report.zip"), false);
    ASSERT_TRUE(pumpUntil([&] { return panel.isExportEnabled(); }));
    EXPECT_EQ(panel.getFeedbackText(), "Could not save the report. Choose another folder.");
}

TEST(DiagnosticsDialog, OpenLogFolderPassesThePathAsOneArgument)
{
    Tembra3AudioProcessor processor;
    Tembra3DiagnosticsPanel panel(processor);
    juce::StringArray launched;
    // Stands in for the real launcher, so no file manager opens, and records the arguments; true
    // reports a successful start.
    panel.setFolderLauncher([&](const juce::StringArray& arguments) {
        launched = arguments;
        return true;
    });
    child<juce::TextButton>(panel, "diagnostics.openFolder").triggerClick();
    pumpUntil([&] { return !launched.isEmpty(); });
    EXPECT_EQ(launched, juce::StringArray(juce::String("xdg-open"), processor.getDiagnostics().getFolder().getFullPathName()));
    // The path need not exist, since only the argument list is built. Its space, semicolon and
    // $(x) must come through unchanged.
    const auto odd = processor.getDiagnostics().getFolder().getChildFile("a b; $(x)");
    EXPECT_EQ(tembra::platform::folderOpenerArguments(odd)[1], odd.getFullPathName()) << "no shell quoting, one argument";
}

// Export a runs while b and c fill the two waiting places, so d from the panel is turned away.
TEST(DiagnosticsDialog, AThirdWaitingExportReportsFailureAtOnce)
{
    Tembra3AudioProcessor processor;
    Tembra3DiagnosticsPanel panel(processor);
    auto& service = processor.getDiagnostics();
    const auto folder = service.getFolder().getSiblingFile("Exports");
    ASSERT_TRUE(folder.createDirectory().wasOk());
    // Another editor's export holds the log thread; a second one waits.
    juce::WaitableEvent entered, release;
    // The callback runs on the log thread and blocks there until release is signalled, which keeps
    // the queue from moving.
    ASSERT_TRUE(service.exportAsync(folder.getChildFile("a.zip"), "a", [&](bool) {
        entered.signal();
        release.wait(-1);
    }));
    // Makes sure a has left the queue; otherwise it could still take up a waiting place and c
    // would be refused.
    ASSERT_TRUE(entered.wait(60000));
    ASSERT_TRUE(service.exportAsync(folder.getChildFile("b.zip"), "b", {}));
    ASSERT_TRUE(service.exportAsync(folder.getChildFile("c.zip"), "c", {}));

    panel.exportTo(folder.getChildFile("d.zip"), false);
    // This comes before the release, so the refusal cannot depend on the running export coming to
    // an end.
    EXPECT_TRUE(pumpUntil([&] { return panel.isExportEnabled(); }));
    EXPECT_EQ(panel.getFeedbackText(), "Could not save the report. Choose another folder.");
    EXPECT_FALSE(folder.getChildFile("d.zip").exists());
    // Without this the log thread would wait forever.
    release.signal();
    folder.deleteRecursively();
}

namespace
{
namespace lf = tembra::test::lookandfeel;

template <typename Panel>
juce::Image pictureOf(Tembra3AudioProcessor& processor, int width, int height)
{
    // Declared before the panel, so it outlives the panel that points to it.
    Tembra3LookAndFeel lookAndFeel;
    Panel panel(processor);
    panel.setLookAndFeel(&lookAndFeel);
    panel.setSize(width, height);
    panel.refresh();
    auto image = lf::paintOver(panel, lookAndFeel.getPalette().background);
    panel.setLookAndFeel(nullptr);
    return image;
}
} // namespace

// English and Polish (the diagnostics panel holds texts of its own for
// Polish); German (long words) and Russian (another script) in the boxes the
// English fits.
TEST(OptionsDialogPictures, EnglishPolishGermanAndRussian)
{
    lf::PinnedFontScope fonts;
    ASSERT_TRUE(fonts.loaded());
    lf::LanguageRestore restore;
    Tembra3AudioProcessor processor;
    for (const juce::String code : { "en", "pl", "de", "ru" })
    {
        // Set before pictureOf builds its panel, so that the panel's texts are made in this
        // language.
        ASSERT_TRUE(tembra::ui::i18n::setLanguage(code, false));
        lf::expectMatchesGolden(pictureOf<Tembra3PerformanceOptionsPanel>(processor, 690, 435), "performance_options_" + code);
        if (code == "en" || code == "pl")
            lf::expectMatchesGolden(pictureOf<Tembra3DiagnosticsPanel>(processor, 660, 450), "diagnostics_dialog_" + code);
    }
}

TEST(OptionsDialogPictures, NothingIsPaintedWithoutTheSkinLookAndFeel)
{
    Tembra3AudioProcessor processor;
    Tembra3DiagnosticsPanel panel(processor);
    panel.setSize(200, 100);
    juce::Image image(juce::Image::ARGB, 200, 100, true);
    juce::Graphics g(image);
    // Calls paint directly, so child components are left out and just the panel's own drawing is
    // tested.
    panel.paint(g);
    // The image starts transparent. The centre would show a background fill, and the point near
    // the left edge a border.
    EXPECT_EQ(image.getPixelAt(100, 50).getAlpha(), 0);
    EXPECT_EQ(image.getPixelAt(1, 50).getAlpha(), 0);
}
