// tembra::audiofile: opens an outside audio file and checks its header
// against the bytes that are really there before anything is sized from it.
//
// The framework's WAV and AIFF readers take the sample count a header claims
// and fill whatever the file lacks with zeros, and they accept sample formats
// they then cannot convert. A file here is refused when its channel count is
// beyond the caller's decoder or its sample format is not one the framework
// converts (8, 16, 24 or 32-bit integers, 32-bit floats), and when its header
// claims more sample data than the file holds. The reader handed back fails
// any read that runs past the end of the file, so a file a few bytes short of
// its header is refused when it is read instead of coming back zero padded.
// A FLAC file is decoded once when it is opened and refused when it holds
// fewer samples than its stream header claims. Ogg Vorbis in a WAV decodes
// only what it holds. Nothing keeps state. [any]
#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

namespace tembra::audiofile
{
enum class Verdict
{
    opened,      // a reader whose header fits the file
    unreadable,  // no format takes the bytes
    unsupported, // more channels than the decoder takes, or a sample format it cannot convert
    truncated    // the header claims more sample data than the file holds
};

struct Opened
{
    std::unique_ptr<juce::AudioFormatReader> reader; // set only when opened
    Verdict verdict = Verdict::unreadable;
};

// How a FLAC file's length is checked: by decoding it all, or (for a caller
// that opens the file again, checked, before it reads any sample) by its
// stream header alone.
enum class FlacLength
{
    decoded,
    declared
};

// Opens `file` with the registered formats that handle its extension, in the
// order the framework's manager tries them, and checks it.
Opened open(juce::AudioFormatManager& formats, const juce::File& file, unsigned maxChannels,
            FlacLength flacLength = FlacLength::decoded);

// Opens WAV bytes (a pack member, a store asset, a render) and checks them.
Opened openWav(std::unique_ptr<juce::InputStream> stream, unsigned maxChannels);
} // namespace tembra::audiofile
