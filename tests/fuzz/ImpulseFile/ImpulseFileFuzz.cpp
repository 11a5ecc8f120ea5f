// Any bytes as an impulse response file (AIFF when they start like one, FLAC
// likewise, else WAV): a response of 1 or 2 channels, or a refusal with a
// message; never a crash, a hang or an allocation sized by a lying header.
#include "plugin/fxmodel/Tembra3FxImpulses.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const juce::TemporaryFile wav(".wav"), aiff(".aiff"), flac(".flac");
    const auto startsWith = [&](const char* magic) { return size >= 4 && std::memcmp(data, magic, 4) == 0; };
    const juce::File& file = startsWith("FORM") ? aiff.getFile() : startsWith("fLaC") ? flac.getFile() : wav.getFile();
    if (!file.replaceWithData(data, size))
        return 0;
    juce::String error;
    tembra::fximpulse::BuildSettings settings;
    settings.sampleRate = 48000.0;
    const auto impulse = tembra::fximpulse::loadImpulseFile(file, error, settings);
    if (impulse == nullptr && error.isEmpty())
        std::abort();
    return 0;
}
