// A real processor and editor with a small fixture library for the SOURCES
// browser: a scratch user data folder holding one user WAV of four frames,
// two registered tables in packs ("Bank B , Bank A" and "Bank A") and a
// registered three-zone instrument.
#pragma once

#include "content/wavetables/Tembra3WavetableLibrary.h"
#include "engine/oscillators/WavetableBank.h"
#include "tests/support/ScratchUserDataFolder.h"
#include "tests/ui/editor/EditorTestKit.h"
#include "ui/shell/NavigationBars.h"
#include "ui/sources/Tembra3WavetableBrowser.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <cmath>

namespace tembra::test::browser
{
inline const juce::String glassId = "fixture:glass";
inline const juce::String reedId = "fixture:reed";
inline const juce::String keysId = "fixture:keys";

// Frames morphing from a sine to a bright pulse.
inline std::vector<std::vector<float>> morphFrames(int count)
{
    std::vector<std::vector<float>> frames;
    for (int f = 0; f < count; ++f)
    {
        const float t = count > 1 ? static_cast<float>(f) / static_cast<float>(count - 1) : 0.0f;
        std::vector<float> frame(2048);
        for (int i = 0; i < 2048; ++i)
        {
            const float phase = static_cast<float>(i) / 2048.0f * juce::MathConstants<float>::twoPi;
            frame[static_cast<std::size_t>(i)] = (1.0f - t) * std::sin(phase) + t * std::tanh(6.0f * std::sin(phase + std::sin(3.0f * phase)));
        }
        frames.push_back(std::move(frame));
    }
    return frames;
}

// A zone of 24,000 frames at 48 kHz (half a second).
inline tembra::SampleRegion zone(int low, int high, int root, int lowVel, int highVel)
{
    tembra::SampleRegion r;
    r.end = 24000;
    r.rate = 48000.0;
    r.lowKey = low;
    r.highKey = high;
    r.root = root;
    r.lowVelocity = lowVel;
    r.highVelocity = highVel;
    return r;
}

// An instrument over half a second of a C4 sine with the given zones and zone names.
inline std::shared_ptr<const tembra::WavetableBank> instrumentWith(std::vector<tembra::SampleRegion> zones,
                                                                   std::vector<std::string> names = {},
                                                                   const juce::String& name = "Fixture Instrument")
{
    tembra::SamplePlaybackData data;
    data.sampleMode = 4;
    data.sampleRate = 48000.0;
    data.left.resize(24000);
    for (std::size_t i = 0; i < data.left.size(); ++i)
        data.left[i] = 0.5f * std::sin(static_cast<float>(i) * juce::MathConstants<float>::twoPi * 261.6256f / 48000.0f);
    data.right = data.left;
    data.regions = std::move(zones);
    data.regionNames = std::move(names);
    return tembra::WavetableBank::fromSample(std::move(data), name.toStdString());
}

// Three zones: a soft and a hard layer over 36..59 (root 48) and one zone
// over 60..96 (root 72).
inline std::shared_ptr<const tembra::WavetableBank> keysInstrument()
{
    return instrumentWith({ zone(36, 59, 48, 1, 80), zone(36, 59, 48, 81, 127), zone(60, 96, 72, 1, 127) }, {}, "Fixture Keys");
}

// A user instrument entry linked to `sfz` (never read while its bank is cached).
inline Tembra3WavetableLibrary::Entry instrumentEntry(const juce::String& id, const juce::String& name,
                                                      const juce::String& group, const juce::File& sfz)
{
    Tembra3WavetableLibrary::Entry e;
    e.id = id;
    e.name = name;
    e.kind = Tembra3WavetableLibrary::User;
    e.group = group;
    e.instrumentSource = sfz;
    e.sampleMode = 4;
    return e;
}

// Four frames of a falling saw, 16-bit mono at 44.1 kHz.
inline bool writeFixtureWav(const juce::File& file)
{
    file.getParentDirectory().createDirectory();
    juce::AudioBuffer<float> audio(1, 4 * 2048);
    for (int i = 0; i < audio.getNumSamples(); ++i)
    {
        const int frame = i / 2048;
        const float phase = static_cast<float>(i % 2048) / 2048.0f;
        audio.setSample(0, i, (0.8f - 0.15f * static_cast<float>(frame)) * (1.0f - 2.0f * phase));
    }
    std::unique_ptr<juce::OutputStream> stream = file.createOutputStream();
    if (stream == nullptr)
        return false;
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer(wav.createWriterFor(stream.get(), 44100.0, 1, 16, {}, 0));
    if (writer == nullptr)
        return false;
    stream.release();
    return writer->writeFromAudioSampleBuffer(audio, 0, audio.getNumSamples());
}

struct OwnLibraryFolder
{
    tembra::test::ScratchUserDataFolder scratch;
};

class BrowserFixture : private OwnLibraryFolder, public tembra::test::editor::EditorFixture
{
protected:
    BrowserFixture()
    {
        writeFixtureWav(scratch.folder().getChildFile("Wavetables").getChildFile("Fixture Saw.wav"));
        auto& library = processor->getWavetableLibrary();
        Tembra3WavetableLibrary::Entry glass;
        glass.id = glassId;
        glass.name = "Glass Morph";
        glass.kind = Tembra3WavetableLibrary::User;
        glass.bank = "Bank B , Bank A";
        glass.frames = glass.sourceFrames = 8;
        library.addBank(glass, tembra::WavetableBank::fromFrames(morphFrames(8), "Glass Morph", false));
        Tembra3WavetableLibrary::Entry reed;
        reed.id = reedId;
        reed.name = "Reed Cycle";
        reed.kind = Tembra3WavetableLibrary::User;
        reed.bank = "Bank A";
        library.addBank(reed, tembra::WavetableBank::fromFrames(morphFrames(1), "Reed Cycle", false));
        Tembra3WavetableLibrary::Entry keys;
        keys.id = keysId;
        keys.name = "Fixture Keys";
        keys.kind = Tembra3WavetableLibrary::User;
        keys.group = "Keys";
        keys.instrumentSource = juce::File("/nonexistent/fixture-keys.sfz");
        keys.sampleMode = 4;
        library.addBank(keys, keysInstrument());
    }

    Tembra3WavetableBrowser& browser()
    {
        auto* found = dynamic_cast<Tembra3WavetableBrowser*>(
            editor->getPageTabs().getTabContentComponent(static_cast<int>(Tembra3AudioProcessorEditor::Tab::wavetable)));
        EXPECT_NE(found, nullptr);
        return *found;
    }

    // Opens the editor on the SOURCES browser in one of its views.
    Tembra3WavetableBrowser& openBrowser(bool instruments)
    {
        open();
        editor->setHeadlessShowing(true);
        browser().clock = [this] { return clock.nowMs; };
        editor->showSourceWorkspace(static_cast<int>(instruments ? tembra::ui::SourceView::instruments : tembra::ui::SourceView::table), false);
        return browser();
    }

    void set(const juce::String& id, float plain) { processor->setParameterActualValueOnMessageThread(id, plain); }

    // Selects the list row of a library ID; false when it is not shown.
    bool selectId(const juce::String& id)
    {
        auto& b = browser();
        const auto& ids = b.getVisibleIds();
        const auto found = std::find(ids.begin(), ids.end(), id);
        if (found == ids.end())
            return false;
        b.wavetableList.selectRow(static_cast<int>(found - ids.begin()));
        return b.getSelectedId() == id;
    }

    int rowOf(const juce::String& id)
    {
        const auto& ids = browser().getVisibleIds();
        const auto found = std::find(ids.begin(), ids.end(), id);
        return found != ids.end() ? static_cast<int>(found - ids.begin()) : -1;
    }
};
} // namespace tembra::test::browser
