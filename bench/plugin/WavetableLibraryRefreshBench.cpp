// Cost of the wavetable library index: refresh() over a user folder of 500
// WAVs, each with an analysed sidecar (goal: under 50 ms warm, since the
// processor refreshes after every applied sound), and one without sidecars.
#include "bench/plugin/BenchSupport.h"
#include "content/wavetables/Tembra3WavetableLibrary.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cstdio>

using namespace tembra::bench;

namespace
{
void writeSmallWav(const juce::File& file)
{
    juce::WavAudioFormat wav;
    auto* stream = file.createOutputStream().release();
    std::unique_ptr<juce::AudioFormatWriter> writer(wav.createWriterFor(stream, 48000.0, 1, 16, {}, 0));
    juce::AudioBuffer<float> buffer(1, 2048);
    for (int i = 0; i < 2048; ++i)
        buffer.setSample(0, i, static_cast<float>(std::sin(i * 0.0030679615757712823)));
    writer->writeFromAudioSampleBuffer(buffer, 0, 2048);
}
} // namespace

int main()
{
    const juce::File root = juce::File::getSpecialLocation(juce::File::tempDirectory)
                                .getChildFile("tembra3-bench-library-" + juce::Uuid().toString());
    const auto folder = root.getChildFile("Wavetables");
    folder.createDirectory();
    setenv("TEMBRA3_REFERENCE_LIBRARY_ROOT", root.getFullPathName().toRawUTF8(), 1);

    constexpr int count = 500;
    for (int i = 0; i < count; ++i)
        writeSmallWav(folder.getChildFile("Table " + juce::String(i) + ".wav"));

    Tembra3WavetableLibrary library; // first refresh: the collection store's one-time check
    measure("refresh, 500 user WAVs without sidecars", 20, [&] { library.refresh(); });

    for (const auto& e : std::vector<Tembra3WavetableLibrary::Entry>(library.entries))
        if (e.kind == Tembra3WavetableLibrary::User)
        {
            auto analysed = e;
            analysed.analysed = true;
            analysed.confidence = 0.92f;
            analysed.sampleRate = 48000.0;
            Tembra3WavetableLibrary::writeMetadata(analysed);
        }
    const double warm = measure("refresh, 500 user WAVs with sidecars", 20, [&] { library.refresh(); });
    reportBudget("refresh with 500 sidecars (warm)", warm, 50.0);
    std::printf("entries: %zu\n", library.entries.size());
    root.deleteRecursively();
    return 0;
}
