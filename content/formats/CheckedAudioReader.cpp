/*
 * Opens audio through the framework's formats and hands back a reader only when the header agrees
 * with the bytes present. Both entry points go through openWith, which wraps the stream in an
 * EndGuard, lets the format parse the header, judges the result with check and, on request,
 * decodes a FLAC stream to count its samples. WAV and AIFF readers are then wrapped in a
 * CheckedReader, which shares the guard with the reader inside it and fails once the guard has
 * seen a short read. Readers of other formats are returned unwrapped.
 */
#include "content/formats/CheckedAudioReader.h"

#include "services/platform/RegularFileInput.h"

#include <FLAC/stream_decoder.h>

#include <algorithm>

namespace tembra::audiofile
{
namespace
{
// Passes reads through and, once armed, remembers a read that came back
// short: inside the sample data that means the file ended early.
class EndGuard final : public juce::InputStream
{
public:
    explicit EndGuard(std::unique_ptr<juce::InputStream> s) : source(std::move(s)) {}

    juce::int64 getTotalLength() override { return source->getTotalLength(); }
    bool isExhausted() override { return source->isExhausted(); }
    juce::int64 getPosition() override { return source->getPosition(); }
    bool setPosition(juce::int64 position) override { return source->setPosition(position); }
    int read(void* destination, int bytes) override
    {
        const int got = source->read(destination, bytes);
        // Holds for a failed read too, since a negative result is also less than the bytes asked
        // for.
        if (armed && got < bytes)
            shortRead = true;
        return got;
    }

    // Off while the framework parses the header, where running into the end is no fault of the
    // sample data. CheckedReader turns it on.
    bool armed = false;
    // Is not reset, so after one short read CheckedReader fails each later read, even of samples
    // that are present.
    bool shortRead = false;

private:
    std::unique_ptr<juce::InputStream> source;
};

// The framework's reader with every read checked against the end guard.
class CheckedReader final : public juce::AudioFormatReader
{
public:
    // The base class gets no stream, because the inner reader owns the guard and the guard owns
    // the source. The guard reference therefore lives as long as inner does. The fields are copied
    // because callers read them straight from this object.
    CheckedReader(std::unique_ptr<juce::AudioFormatReader> r, EndGuard& g)
        : juce::AudioFormatReader(nullptr, r->getFormatName()), inner(std::move(r)), guard(g)
    {
        sampleRate = inner->sampleRate;
        bitsPerSample = inner->bitsPerSample;
        lengthInSamples = inner->lengthInSamples;
        numChannels = inner->numChannels;
        usesFloatingPointData = inner->usesFloatingPointData;
        metadataValues = inner->metadataValues;
        guard.armed = true;
    }

    bool readSamples(int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer,
                     juce::int64 startSampleInFile, int numSamples) override
    {
        const bool ok = inner->readSamples(destChannels, numDestChannels, startOffsetInDestBuffer,
                                           startSampleInFile, numSamples);
        return ok && !guard.shortRead;
    }

    juce::AudioChannelSet getChannelLayout() override { return inner->getChannelLayout(); }

private:
    std::unique_ptr<juce::AudioFormatReader> inner;
    EndGuard& guard;
};

// Uncompressed containers: their readers size from the header and zero-fill.
bool uncompressed(const juce::AudioFormatReader& reader)
{
    static const juce::String wav = juce::WavAudioFormat().getFormatName();
    static const juce::String aiff = juce::AiffAudioFormat().getFormatName();
    return reader.getFormatName() == wav || reader.getFormatName() == aiff;
}

bool isFlac(const juce::AudioFormatReader& reader)
{
    static const juce::String flac = juce::FlacAudioFormat().getFormatName();
    return reader.getFormatName() == flac;
}

// The samples per channel a FLAC stream really decodes to, counted from its
// start. The framework's reader believes the stream header's total and
// zero-fills what a cut stream lacks; decoding it once is the only way to know.
juce::int64 decodableFlacFrames(juce::InputStream& in)
{
    struct Count
    {
        juce::InputStream& in;
        juce::int64 frames = 0;
    } count { in, 0 };
    const auto read = [](const FLAC__StreamDecoder*, FLAC__byte buffer[], size_t* bytes, void* data) {
        auto& c = *static_cast<Count*>(data);
        // The cap of 1 MiB keeps the cast to int in range. The decoder simply asks again for the
        // rest.
        const int got = c.in.read(buffer, static_cast<int>(std::min<size_t>(*bytes, 1 << 20)));
        *bytes = got > 0 ? static_cast<size_t>(got) : 0;
        return got > 0 ? FLAC__STREAM_DECODER_READ_STATUS_CONTINUE : FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM;
    };
    const auto write = [](const FLAC__StreamDecoder*, const FLAC__Frame* frame, const FLAC__int32* const[], void* data) {
        // Counts the block's samples per channel; the decoded values themselves are not needed.
        static_cast<Count*>(data)->frames += frame->header.blocksize;
        return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
    };
    // The decoder refuses to start without an error callback. Errors do not stop the count.
    const auto error = [](const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus, void*) {};

    FLAC__StreamDecoder* decoder = FLAC__stream_decoder_new();
    if (decoder == nullptr)
        return -1;
    // The framework's reader goes on using this same stream, so its position is put back
    // afterwards.
    const auto position = in.getPosition();
    in.setPosition(0);
    if (FLAC__stream_decoder_init_stream(decoder, read, nullptr, nullptr, nullptr, nullptr, write, nullptr, error,
                                         &count)
        == FLAC__STREAM_DECODER_INIT_STATUS_OK)
        FLAC__stream_decoder_process_until_end_of_stream(decoder);
    else
        count.frames = -1;
    FLAC__stream_decoder_delete(decoder);
    in.setPosition(position);
    return count.frames;
}

// Formats other than WAV and AIFF are judged by channel count alone. The later steps rely on the
// earlier ones: at least one channel and 8 bits make frameBytes at least 1.
Verdict check(const juce::AudioFormatReader& reader, juce::int64 fileBytes, unsigned maxChannels)
{
    if (reader.numChannels < 1 || reader.numChannels > maxChannels)
        return Verdict::unsupported;
    if (!uncompressed(reader))
        return Verdict::opened;
    const unsigned bits = reader.bitsPerSample;
    const bool convertible = reader.usesFloatingPointData ? bits == 32
                                                          : bits == 8 || bits == 16 || bits == 24 || bits == 32;
    if (!convertible)
        return Verdict::unsupported;
    // The sample data alone must fit in the file; the guard catches the few
    // bytes the header itself takes.
    const auto frameBytes = static_cast<juce::int64>(reader.numChannels) * static_cast<juce::int64>(bits / 8);
    // Dividing the file size avoids an overflow that multiplying a huge claimed length could
    // cause. For 16-bit stereo a frame is 4 bytes, so a 1000-byte file may claim 250 samples; 251
    // is truncated.
    if (reader.lengthInSamples < 0 || reader.lengthInSamples > std::max<juce::int64>(fileBytes, 0) / frameBytes)
        return Verdict::truncated;
    return Verdict::opened;
}

Opened openWith(juce::AudioFormat& format, std::unique_ptr<juce::InputStream> stream, unsigned maxChannels,
                FlacLength flacLength)
{
    Opened result;
    if (stream == nullptr)
        return result;
    // Taken now, because the stream is moved into the guard on the next line.
    const auto fileBytes = stream->getTotalLength();
    auto* guard = new EndGuard(std::move(stream));
    // With true the framework deletes the guard even when it makes no reader, so guard must not be
    // used after a null result.
    std::unique_ptr<juce::AudioFormatReader> reader(format.createReaderFor(guard, true)); // owns the guard
    if (reader == nullptr)
        return result;
    result.verdict = check(*reader, fileBytes, maxChannels);
    if (result.verdict == Verdict::opened && flacLength == FlacLength::decoded && isFlac(*reader)
        && decodableFlacFrames(*guard) < reader->lengthInSamples)
        result.verdict = Verdict::truncated;
    if (result.verdict != Verdict::opened)
        return result;
    if (uncompressed(*reader))
        result.reader = std::make_unique<CheckedReader>(std::move(reader), *guard);
    else
        result.reader = std::move(reader);
    return result;
}
} // namespace

// Each format gets a newly opened stream. The first verdict other than unreadable ends the search,
// so a file that one format recognises and refuses is not offered to the next.
Opened open(juce::AudioFormatManager& formats, const juce::File& file, unsigned maxChannels, FlacLength flacLength)
{
    for (int i = 0; i < formats.getNumKnownFormats(); ++i)
    {
        auto* format = formats.getKnownFormat(i);
        if (!format->canHandleFile(file))
            continue;
        auto opened = openWith(*format, platform::openRegularFile(file), maxChannels, flacLength);
        if (opened.verdict != Verdict::unreadable)
            return opened;
    }
    return {};
}

Opened openWav(std::unique_ptr<juce::InputStream> stream, unsigned maxChannels)
{
    juce::WavAudioFormat wav;
    return openWith(wav, std::move(stream), maxChannels, FlacLength::decoded);
}
} // namespace tembra::audiofile
