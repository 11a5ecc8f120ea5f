/*
 * Turns factory rows, melody files and MIDI files into sequencer steps or a note clip, and saves
 * the current one back to a file. Factory and imported steps go through applySteps, saved patterns
 * are merged into a captured snapshot, and clips go to loadMelodyClip. Both step paths end in
 * startSteps, which switches playback from clip to sequencer. MIDI import has two stages: readMidi
 * keeps the file and marks its channels, then importSelected reads the toggles. Input is read and
 * checked before the processor is told to change anything.
 */
#include "ui/pages/Tembra3MelodyPanel.h"

#include "content/melodies/MelodyFile.h"
#include "plugin/processor/PluginProcessor.h"
#include "plugin/state/ScopedSoundTransaction.h"
#include "services/platform/UserDataFolder.h"
#include "ui/foundation/FormattedText.h"
#include "ui/foundation/I18n.h"
#include "ui/foundation/PopOverHost.h"
#include "ui/foundation/Typography.h"
#include "ui/sources/SamplePopOverKit.h"

#include <algorithm>

namespace melody = tembra::melody;
namespace kit = tembra::ui::sampleinspector;
using tembra::ui::i18n::tr;

namespace
{
constexpr int accentRole = 0;
constexpr int stepRate = 2; // the "1/16" entry of SEQ RATE
constexpr int factoryLength = 8;
constexpr std::array<float, 4> factoryVelocities { 100.0f, 78.0f, 78.0f, 78.0f };
constexpr std::array<float, 2> factoryGates { 90.0f, 65.0f };
constexpr const char* stepsLoaded = "Loaded into the step sequencer. Hold a note to play.";
constexpr const char* clipEmpty = "The note clip is empty.";

// Builds a parameter ID from the 1-based step number, so 3 and "Gate" give "seq3Gate".
juce::String stepId(int step, const char* lane)
{
    return "seq" + juce::String(step) + lane;
}
} // namespace

// loadChoice finds a row at ID minus 1, so the IDs must run from 1 in array order and stay below
// firstUserItem. The pitches are copied as they stand, so an entry of 99 is a rest only because it
// matches melody::restPitch.
const std::array<Tembra3MelodyPanel::FactoryMelody, 6> Tembra3MelodyPanel::factory { {
    { 1, "Afterglow Arpeggio", { 0, 4, 7, 11, 12, 11, 7, 4 } },
    { 2, "Minor Staircase", { 0, 3, 5, 7, 10, 7, 5, 3 } },
    { 3, "Offbeat Bass", { 99, 0, 99, 7, 99, 3, 10, 0 } },
    { 4, "Suspended Fifths", { 0, 7, 12, 14, 7, 2, 5, 7 } },
    { 5, "Glass Pendulum", { 12, 7, 9, 4, 7, 2, 4, 0 } },
    { 6, "Broken Octaves", { 0, 12, 3, 15, 5, 17, 7, 19 } },
} };

Tembra3MelodyPanel::Tembra3MelodyPanel(Tembra3AudioProcessor& p) : processor(p)
{
    setComponentID("seq.melodies.panel");
    library.setComponentID("melody.library");
    loadButton.setComponentID("melody.load");
    nameEditor.setComponentID("melody.name");
    saveButton.setComponentID("melody.save");
    openMidiButton.setComponentID("melody.openMidi");
    stepsButton.setComponentID("melody.steps");
    clipButton.setComponentID("melody.clip");
    status.setComponentID("melody.status");

    loadButton.setButtonText("LOAD MELODY");
    saveButton.setButtonText("SAVE CURRENT MELODY");
    openMidiButton.setButtonText("OPEN MIDI...");
    stepsButton.setButtonText("IMPORT AS STEPS");
    clipButton.setButtonText("IMPORT AS POLYPHONIC CLIP");
    tembra::ui::i18n::setPlaceholder(nameEditor, "Name for user melody",
                                     findColour(juce::TextEditor::textColourId).withAlpha(0.5f));
    nameEditor.setInputRestrictions(melody::maximumMelodyNameLength);
    status.setJustificationType(juce::Justification::centredLeft);
    status.setFont(tembra::ui::style::font(12.0f, false));
    setStatus("Step melodies play from a held note. Polyphonic clips follow the host transport.");

    loadButton.onClick = [this] { loadChoice(); };
    saveButton.onClick = [this] { saveCurrent(); };
    openMidiButton.onClick = [this] { chooseMidi(); };
    stepsButton.onClick = [this] { importSelected(true); };
    clipButton.onClick = [this] { importSelected(false); };
    for (int n = 1; n <= 16; ++n)
    {
        auto& toggle = channels[static_cast<size_t>(n - 1)];
        toggle.setButtonText(juce::String(n));
        toggle.setComponentID("melody.channel." + juce::String(n));
        toggle.setClickingTogglesState(true);
        // The toggles start disabled, like the two import buttons below, until readMidi finds
        // channels that hold notes.
        toggle.setEnabled(false);
        addAndMakeVisible(toggle);
    }
    stepsButton.setEnabled(false);
    clipButton.setEnabled(false);
    for (auto* c : std::initializer_list<juce::Component*> { &library, &loadButton, &nameEditor, &saveButton, &openMidiButton,
                                                             &stepsButton, &clipButton, &status })
        addAndMakeVisible(c);
    tembra::ui::inspector::configureCloseButton(closeButton, *this);
    addAndMakeVisible(closeButton);

    refreshLibrary();
    // Setting the size makes JUCE call resized, which places the children.
    setSize(panelWidth, panelHeight);
}

Tembra3MelodyPanel::~Tembra3MelodyPanel() = default;

juce::File Tembra3MelodyPanel::directory()
{
    return tembra::platform::userDataFolder().getChildFile("Melodies");
}

void Tembra3MelodyPanel::setStatus(const juce::String& english)
{
    status.setText(english, juce::dontSendNotification); // translated as it paints
}

// Rebuilds the box and userFiles together, because item 100 + i stands for userFiles[i]; item 102
// is the third file. Changing one without the other would make a choice load the wrong file. The
// selection silently returns to the first factory melody.
void Tembra3MelodyPanel::refreshLibrary()
{
    library.clear(juce::dontSendNotification);
    library.addSectionHeading(tr("Factory Melodies"));
    for (const auto& row : factory)
        library.addItem(row.name, row.id);
    userFiles = melody::listMelodyFiles(directory());
    if (!userFiles.isEmpty())
    {
        library.addSectionHeading(tr("User Melodies"));
        for (int i = 0; i < userFiles.size(); ++i)
            library.addItem(userFiles[i].getFileNameWithoutExtension(), firstUserItem + i);
    }
    library.setSelectedId(1, juce::dontSendNotification);
}

void Tembra3MelodyPanel::loadChoice()
{
    const int id = library.getSelectedId();
    // The ID picks the branch: 1 to 6 is a factory row, 100 and up a user file. With nothing
    // selected the ID is 0, the file index becomes -100, and the method returns without a change.
    if (id >= 1 && id <= static_cast<int>(factory.size()))
    {
        melody::StepMelody steps;
        const auto& row = factory[static_cast<size_t>(id - 1)];
        // A factory row fills only the first eight steps, so the remainder must be set to rests
        // beforehand; applySteps writes them all.
        steps.pitches.fill(melody::restPitch);
        std::copy(row.steps.begin(), row.steps.end(), steps.pitches.begin());
        for (size_t s = 0; s < steps.pitches.size(); ++s)
        {
            // The short tables repeat along the steps. Index 5 takes velocity entry 5 % 4 = 1,
            // which is 78, and gate entry 5 % 2 = 1, which is 65.
            steps.velocities[s] = factoryVelocities[s % factoryVelocities.size()];
            steps.gates[s] = factoryGates[s % factoryGates.size()];
        }
        steps.length = factoryLength;
        applySteps(steps);
        return;
    }
    const int index = id - firstUserItem;
    if (index < 0 || index >= userFiles.size())
        return;
    const auto read = melody::readMelodyFile(userFiles[index]);
    if (read.error.isNotEmpty())
    {
        setStatus(read.error);
        return;
    }
    // The tree's type decides the path: a sequencer snapshot is merged as steps, and anything else
    // the reader accepted is loaded as a clip.
    if (read.tree.hasType(Tembra3SequencerPatterns::snapshotType))
    {
        // The current pattern is the base that the file's steps are merged into. The result is
        // applied only if the merge succeeds.
        auto snapshot = processor.captureSequencerPattern();
        if (!melody::mergeStepMelody(snapshot, read.tree))
        {
            setStatus(melody::text::incompleteSteps);
            return;
        }
        // The transaction lives until the return, so the switches set by startSteps fall inside it
        // as well.
        const ScopedSoundTransaction transaction(processor.getParameterState(), "Load user melody");
        processor.applySequencerPattern(snapshot, "Load user melody");
        startSteps();
        return;
    }
    processor.loadMelodyClip(read.tree);
    setStatus("Clip loaded. Start the host transport to play.");
}

void Tembra3MelodyPanel::applySteps(const melody::StepMelody& steps)
{
    // Stays open to the end of the method, so it also covers the final startSteps call.
    const ScopedSoundTransaction transaction(processor.getParameterState(), "Load step melody");
    processor.setParameterActualValueOnMessageThread("seqLength", static_cast<float>(steps.length));
    processor.setParameterActualValueOnMessageThread("seqRate", static_cast<float>(stepRate));
    for (int n = 1; n <= melody::stepCount; ++n)
    {
        const auto s = static_cast<size_t>(n - 1);
        // A rest is written as pitch 0 with probability 0. In "Offbeat Bass" step 1 is a rest and
        // gets 0 and 0, while step 2 is a real note at pitch 0 and gets probability 100, so only
        // the probability tells them apart.
        const bool rest = steps.pitches[s] == melody::restPitch;
        processor.setParameterActualValueOnMessageThread(stepId(n, "Pitch"), rest ? 0.0f : static_cast<float>(steps.pitches[s]));
        processor.setParameterActualValueOnMessageThread(stepId(n, "Probability"), rest ? 0.0f : 100.0f);
        processor.setParameterActualValueOnMessageThread(stepId(n, "Gate"), steps.gates[s]);
        processor.setParameterActualValueOnMessageThread(stepId(n, "Velocity"), steps.velocities[s]);
        // Mod and ratchet are not part of a StepMelody, so they are reset here; otherwise values
        // from the previous pattern would carry over into the new melody.
        processor.setParameterActualValueOnMessageThread(stepId(n, "Mod"), 0.0f);
        processor.setParameterActualValueOnMessageThread(stepId(n, "Ratchet"), 1.0f);
    }
    startSteps();
}

void Tembra3MelodyPanel::startSteps()
{
    // The clip goes off first; in the reverse order both switches would be on between the two
    // calls.
    processor.setParameterActualValueOnMessageThread("noteClipEnabledV92", 0.0f);
    processor.setParameterActualValueOnMessageThread("seqEnabled", 1.0f);
    setStatus(stepsLoaded);
}

void Tembra3MelodyPanel::saveCurrent()
{
    const auto stem = melody::melodyFileStem(nameEditor.getText());
    if (stem.isEmpty())
    {
        setStatus("Enter a name for the melody.");
        return;
    }
    auto& state = processor.getParameterState();
    const auto* clipOn = state.getRawParameterValue("noteClipEnabledV92");
    juce::ValueTree content;
    // A missing parameter counts as "clip off", so the step pattern is saved.
    if (clipOn != nullptr && clipOn->load() > 0.5f)
    {
        content = state.state.getChildWithName(Tembra3NoteClipState::nodeType);
        // A missing clip node also reports no children, so both a missing and an empty clip become
        // an invalid tree and end in the clipEmpty message.
        if (content.getNumChildren() == 0)
            content = {};
    }
    else
    {
        content = processor.captureSequencerPattern();
    }
    if (!content.isValid())
    {
        setStatus(clipEmpty);
        return;
    }
    const auto folder = directory();
    // JUCE reports success when the folder already exists, so only a real failure stops the save.
    if (!folder.createDirectory())
    {
        setStatus("Could not open the user melody folder.");
        return;
    }
    const auto written = melody::writeMelodyFile(folder, stem, content);
    // Success is judged by whether the returned file exists on disk.
    if (!written.existsAsFile())
    {
        setStatus("Could not save the melody.");
        return;
    }
    // The list must be rebuilt before the search, or the new file would not be in userFiles. The
    // rebuild also resets the selection, so the saved melody is selected again afterwards; if it
    // isn't found, the first factory melody stays selected.
    refreshLibrary();
    const int index = userFiles.indexOf(written);
    if (index >= 0)
        library.setSelectedId(firstUserItem + index, juce::dontSendNotification);
    tembra::ui::i18n::setFormattedText(status, "Saved %1", { written.getFileNameWithoutExtension() });
}

void Tembra3MelodyPanel::chooseMidi()
{
    // The chooser is a member because the dialog outlasts this call; a local one would be
    // destroyed on return.
    chooser = std::make_unique<juce::FileChooser>(tr("Import MIDI melody"), juce::File(), "*.mid;*.midi");
    // The panel may be closed while the dialog is open. The weak reference then yields null and
    // the result is dropped.
    juce::WeakReference<Tembra3MelodyPanel> weak(this);
    chooser->launchAsync(juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                         [weak](const juce::FileChooser& done) {
                             auto* panel = weak.get();
                             const auto file = done.getResult();
                             // A cancelled dialog returns an empty File, which fails this test.
                             if (panel != nullptr && file.existsAsFile())
                                 panel->readMidi(file);
                         });
}

void Tembra3MelodyPanel::readMidi(const juce::File& file)
{
    // Reads into a local first, so a refused file leaves the earlier MIDI data, name and toggles
    // in place.
    auto read = melody::readMidiFile(file);
    if (!read)
    {
        setStatus(melody::text::fileRefused);
        return;
    }
    midi = std::move(read);
    midiFileName = file.getFileName();
    nameEditor.setText(file.getFileNameWithoutExtension(), false);
    const auto marked = midi->channelsWithNotes();
    for (size_t c = 0; c < channels.size(); ++c)
    {
        // Bit c stands for channel c + 1: notes on channels 1 and 10 give 1 + 512 = 513, which
        // enables and ticks those two toggles and clears the others.
        const bool has = (marked & (1u << c)) != 0;
        channels[c].setEnabled(has);
        channels[c].setToggleState(has, juce::dontSendNotification);
    }
    stepsButton.setEnabled(marked != 0);
    clipButton.setEnabled(marked != 0);
    setStatus(marked != 0 ? melody::text::chooseChannels : melody::text::noNotes);
    repaint();
}

void Tembra3MelodyPanel::importSelected(bool asSteps)
{
    if (!midi)
        return;
    // Rebuilds a mask with the same bit order as readMidi; toggles 1 and 3 give 1 + 4 = 5.
    // Channels without notes can't be included, as readMidi switched them off and disabled them.
    std::uint16_t mask = 0;
    for (size_t c = 0; c < channels.size(); ++c)
        if (channels[c].getToggleState())
            mask = static_cast<std::uint16_t>(mask | (1u << c));
    const auto result = melody::importMidiMelody(*midi, mask, asSteps);
    if (result.error.isNotEmpty())
    {
        setStatus(result.error);
        return;
    }
    if (asSteps)
    {
        applySteps(result.steps);
        return;
    }
    processor.loadMelodyClip(result.clip);
    setStatus("Polyphonic clip imported. Start the host transport to play.");
}

void Tembra3MelodyPanel::paint(juce::Graphics& g)
{
    const auto chrome = kit::paintChrome(g, *this, accentRole, { 23, 12, 540, 50 }, "SEQUENCER MELODIES",
                                         "Factory patterns, user melodies and MIDI channels");
    g.setColour(chrome.palette.text);
    g.setFont(tembra::ui::style::font(11.0f, true));
    // The name is empty until a MIDI file has been read, so no text appears before then.
    tembra::ui::typography::drawFittedText(g, midiFileName, { 196, 176, 420, 30 }, juce::Justification::centredLeft, 1,
                                           0.72f);
}

void Tembra3MelodyPanel::resized()
{
    library.setBounds(23, 76, 448, 30);
    loadButton.setBounds(480, 76, 137, 30);
    nameEditor.setBounds(23, 119, 309, 30);
    saveButton.setBounds(340, 119, 277, 30);
    openMidiButton.setBounds(23, 176, 160, 30);
    // Two rows of eight: channel 9 starts the second row at x = 23, and channel 16 sits at 23 + 74
    // * 7 = 541. The 74-pixel step leaves 5 pixels between buttons 69 wide.
    for (int n = 1; n <= 16; ++n)
        channels[static_cast<size_t>(n - 1)].setBounds(23 + 74 * ((n - 1) % 8), n <= 8 ? 217 : 246, 69, 26);
    stepsButton.setBounds(23, 283, 278, 30);
    clipButton.setBounds(310, 283, 307, 30);
    status.setBounds(23, 322, 594, 67);
    closeButton.setBounds(591, 15, 28, 25);
}
