// Any bytes as a WAV for the wavetable importer: the mono decoder refuses it
// with a message or gives 1 to 2^24 samples, never more than the file has
// bytes; a short decode then goes through the frame analysis without a crash.
#include "content/wavetables/Tembra3WavetableLibrary.h"
#include "engine/oscillators/WavetableFrameDetector.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const juce::TemporaryFile temporary(".wav");
    static const juce::TemporaryFile root;
    static const auto library = [] {
        // The library lists (and creates) its folders under a scratch root, never the user's.
        root.getFile().createDirectory();
        setenv("TEMBRA3_REFERENCE_LIBRARY_ROOT", root.getFile().getFullPathName().toRawUTF8(), 1);
        return new Tembra3WavetableLibrary(); // lives for the whole run
    }();
    const juce::File& file = temporary.getFile();
    if (!file.replaceWithData(data, size))
        return 0;
    std::vector<float> samples;
    double rate = 0.0;
    juce::String error;
    if (!library->decodeMono(file, samples, rate, error))
    {
        if (error.isEmpty())
            std::abort();
        return 0;
    }
    // Every frame takes at least one byte of the file: more samples are ones a header made up.
    if (samples.empty() || samples.size() > static_cast<std::size_t>(Tembra3WavetableLibrary::maxDecodedSamples)
        || samples.size() > size)
        std::abort();
    if (samples.size() <= 16384)
    {
        const auto layout = tembra::WavetableFrameDetector::detect(samples);
        if (layout.frames < 1 || layout.frames > tembra::WavetableFrameDetector::maxFrames)
            std::abort();
        const auto frames = tembra::WavetableFrameDetector::extractFrames(samples, layout);
        if (frames.size() > static_cast<std::size_t>(tembra::WavetableFrameDetector::maxFrames))
            std::abort();
    }
    return 0;
}
