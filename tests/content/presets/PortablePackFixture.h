// Crafted portable packs for the reader and installer tests: a tiny ZIP writer
// that can lie about sizes, mark links and add folders, and a good pack (one
// preset using one user wavetable) to start every case from.
#pragma once

#include "content/presets/PortablePack.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_core/juce_core.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tembra::test
{
struct ZipMember
{
    std::string name;
    std::string data;
    bool deflate = false;
    bool symbolicLink = false;
    // A set value goes into both the local header and the directory, while the packed bytes still
    // come from data, so an entry can announce more or less than it unpacks to.
    std::optional<std::uint32_t> declaredSize; // the directory's uncompressed size
};

// ZIP numbers are little-endian, so the low byte goes first: 0x0314 becomes 14 03. Bits above the
// sixteenth are dropped without notice.
inline void put16(std::string& out, unsigned v)
{
    out += (char) (v & 0xff);
    out += (char) ((v >> 8) & 0xff);
}
inline void put32(std::string& out, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out += (char) ((v >> (8 * i)) & 0xff);
}

// A ZIP archive of the members; `totalSize` pads it with an archive comment.
inline std::string zipBytes(const std::vector<ZipMember>& members, std::size_t totalSize = 0)
{
    // The directory grows beside the entries because its records need their offsets, but it must
    // follow the last entry in the archive.
    std::string out, directory;
    for (const auto& m : members)
    {
        std::string body = m.data;
        if (m.deflate)
        {
            juce::MemoryOutputStream compressed;
            {
                // Method 8 expects bare deflate data, hence windowBitsRaw instead of a zlib or
                // gzip wrapper. The inner scope destroys the compressor before compressed is read;
                // its destructor writes out the last block, and without that the body would be cut
                // short.
                juce::GZIPCompressorOutputStream z(compressed, 6, juce::GZIPCompressorOutputStream::windowBitsRaw);
                z.write(m.data.data(), m.data.size());
            }
            body.assign(static_cast<const char*>(compressed.getData()), compressed.getDataSize());
        }
        const std::uint32_t declared = m.declaredSize.value_or((std::uint32_t) m.data.size());
        const auto offset = (std::uint32_t) out.size();
        put32(out, 0x04034b50);
        put16(out, 20);
        put16(out, 0x800);
        put16(out, m.deflate ? 8 : 0);
        put16(out, 0);
        put16(out, 0x21);
        put32(out, 0);
        put32(out, (std::uint32_t) body.size());
        put32(out, declared);
        put16(out, (unsigned) m.name.size());
        put16(out, 0);
        out += m.name;
        out += body;

        put32(directory, 0x02014b50);
        put16(directory, 0x0314);
        put16(directory, 20);
        put16(directory, 0x800);
        put16(directory, m.deflate ? 8 : 0);
        put16(directory, 0);
        put16(directory, 0x21);
        put32(directory, 0);
        put32(directory, (std::uint32_t) body.size());
        put32(directory, declared);
        put16(directory, (unsigned) m.name.size());
        put16(directory, 0);
        put16(directory, 0);
        put16(directory, 0);
        put16(directory, 0);
        // The upper half carries a Unix file mode, which is how a ZIP marks an entry as a symbolic
        // link. The other value describes a regular file.
        put32(directory, m.symbolicLink ? 0xA1FF0000u : 0x81A40000u);
        put32(directory, offset);
        directory += m.name;
    }
    const auto directoryAt = (std::uint32_t) out.size();
    out += directory;
    // The end record takes 22 bytes before its comment. With 300 bytes so far and a totalSize of
    // 1000, 678 spaces are added, and 300 + 22 + 678 gives 1000. A smaller totalSize adds nothing,
    // and testing first keeps the unsigned subtraction from wrapping. The length field has 16
    // bits, so padding is limited to 65535.
    const std::size_t comment = totalSize > out.size() + 22 ? totalSize - out.size() - 22 : 0;
    put32(out, 0x06054b50);
    put16(out, 0);
    put16(out, 0);
    put16(out, (unsigned) members.size());
    put16(out, (unsigned) members.size());
    put32(out, (std::uint32_t) directory.size());
    put32(out, directoryAt);
    put16(out, (unsigned) comment);
    out.append(comment, ' ');
    return out;
}

inline std::string sha(const std::string& bytes)
{
    return portable::sha(bytes.data(), bytes.size()).toStdString();
}

// A WAV in memory: `channels` x `frames` of a quiet ramp at `rate`, 16-bit or float.
inline std::string wavBytes(int channels, int frames, double rate, bool floatSamples = false, float fill = 0.0f)
{
    juce::MemoryOutputStream* stream = new juce::MemoryOutputStream();
    juce::MemoryBlock result;
    {
        juce::WavAudioFormat format;
        // The writer owns the stream and deletes it with itself. The bytes must therefore be
        // copied inside this block, after flush() has put the final lengths into the header.
        std::unique_ptr<juce::AudioFormatWriter> writer(format.createWriterFor(
            stream, rate, (unsigned) channels, floatSamples ? 32 : 16, {}, 0));
        juce::AudioBuffer<float> buffer(channels, frames);
        // The ramp restarts every 64 samples and peaks at 0.25 * 63 / 64, about 0.246. A fill of
        // zero selects this ramp, not silence.
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < frames; ++i)
                buffer.setSample(c, i, fill != 0.0f ? fill : 0.25f * (float) (i % 64) / 64.0f);
        writer->writeFromAudioSampleBuffer(buffer, 0, frames);
        writer->flush();
        result = stream->getMemoryBlock();
    }
    return std::string(static_cast<const char*>(result.getData()), result.getSize());
}

// The count goes into both frame attributes. The default of 1 fits goodPack()'s default WAV, whose
// 2048 samples make one frame of frameSize 2048.
inline std::string settingsBytes(int frames = 1)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Tembra3Wavetable version=\"2\" frameSize=\"2048\" "
           "sourceFrames=\"" + std::to_string(frames) + "\" frames=\"" + std::to_string(frames)
           + "\" sampleRate=\"48000\" confidence=\"0.9\" sampledAudio=\"0\"/>\n";
}

// A preset whose oscillators use the given IDs ("" = "factory:core").
inline std::string presetBytes(std::vector<std::string> ids, const std::string& name = "Glass Pad",
                               const std::string& extraRoot = {}, const std::string& extraChildren = {})
{
    // Missing IDs become empty and then the factory table, and IDs past the fourth are cut off. A
    // single ID sets oscillator A and leaves B, C and D on the factory table.
    ids.resize(4);
    for (auto& id : ids)
        if (id.empty())
            id = "factory:core";
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Tembra3Preset formatVersion=\"2\" presetId=\"user:0123\" name=\""
                      + name + "\"" + extraRoot;
    const char* letters = "ABCD";
    // Appended piece by piece: GCC 12 at -O3 reports a false out-of-bounds
    // copy in chains of std::string temporaries built from a char.
    for (int i = 0; i < 4; ++i)
        xml.append(" osc").append(1, letters[i]).append("WavetableId=\"").append(ids[(std::size_t) i]).append("\"");
    // The rule tests search for pieces of this text literally, so a change to spacing, order or
    // values here must be repeated there.
    xml += "><Parameters><Parameter id=\"filterCutoff\" value=\"0.5\"/><Parameter id=\"ampLevel\" value=\"1\"/></Parameters>"
           "<Metadata bank=\"Mine\"/><Dependencies>";
    for (int i = 0; i < 4; ++i)
        xml.append("<Wavetable oscillator=\"").append(1, letters[i]).append("\" id=\"").append(ids[(std::size_t) i])
            .append("\" policy=\"reference\"/>");
    xml += "</Dependencies>" + extraChildren + "</Tembra3Preset>\n";
    return xml;
}

struct PackFile
{
    std::string path, kind, dependencyId, data;
};

// The manifest of the files, in order.
inline std::string manifestBytes(const std::vector<PackFile>& files, const std::string& schemaVersion = "1",
                                 const std::string& format = "Tembra3PortablePreset")
{
    std::string json = "{\"format\":\"" + format + "\",\"schemaVersion\":" + schemaVersion
                       + ",\"producerVersion\":\"1.0.106\",\"presetPath\":\"Preset.tembra3preset\",\"presetName\":\"x\",\"files\":[";
    for (std::size_t i = 0; i < files.size(); ++i)
    {
        const auto& f = files[i];
        // Size and digest describe the data at this moment; a file edited afterwards no longer
        // matches its entry.
        json += (i ? "," : "") + std::string("{\"path\":\"") + f.path + "\",\"kind\":\"" + f.kind + "\",\"dependencyId\":\""
                + f.dependencyId + "\",\"bytes\":" + std::to_string(f.data.size()) + ",\"sha256\":\"" + sha(f.data) + "\"}";
    }
    return json + "]}";
}

// Members of a good pack: preset, then each wavetable's WAV and sidecar, then the manifest.
struct PackContents
{
    std::vector<PackFile> files;
    std::string manifest;

    // The manifest comes last, and a test relies on that to reach it through back(). It is passed
    // on as stored, not rebuilt from files.
    std::vector<ZipMember> members(bool deflate = true) const
    {
        std::vector<ZipMember> out;
        for (const auto& f : files)
            out.push_back({ f.path, f.data, deflate, false, std::nullopt });
        out.push_back({ "manifest.json", manifest, deflate, false, std::nullopt });
        return out;
    }
};

inline PackContents goodPack(const std::vector<std::string>& wavNames = { "Glass.wav" },
                             const std::string& wav = wavBytes(1, 2048, 48000.0), const std::string& presetName = "Glass Pad")
{
    PackContents pack;
    std::vector<std::string> ids;
    for (const auto& name : wavNames)
        ids.push_back(name.empty() ? std::string() : "user:" + name);
    // The preset is entry 0, the first WAV entry 1 and its sidecar entry 2; tests pick them by
    // these indexes.
    pack.files.push_back({ "Preset.tembra3preset", "preset", "", presetBytes(ids, presetName) });
    std::vector<std::string> seen;
    for (const auto& name : wavNames)
    {
        // A table shared by oscillators is packed once: Glass.wav, an empty name and Glass.wav
        // again give three IDs but a single WAV and sidecar.
        if (name.empty() || std::find(seen.begin(), seen.end(), name) != seen.end())
            continue;
        seen.push_back(name);
        const auto stem = name.substr(0, name.rfind('.'));
        pack.files.push_back({ "Wavetables/" + name, "wavetable", "user:" + name, wav });
        pack.files.push_back({ "Wavetables/" + stem + ".tembra3wt", "wavetable-settings", "user:" + name, settingsBytes() });
    }
    pack.manifest = manifestBytes(pack.files);
    return pack;
}

// Another process holding the pack lock of a folder for this object's
// lifetime; `held` tells whether it got it.
struct ChildProcessHoldsLock
{
    explicit ChildProcessHoldsLock(const juce::File& folder)
        : lock(platform::InterProcessFileLock::fileForName(portable::lockName(folder)))
    {
        // The pipes must exist before the fork so that both processes share them: ready carries
        // the child's answer, done tells it to finish. The child enters the lock itself, after the
        // fork, so the holder really is another process.
        if (::pipe(ready) != 0 || ::pipe(done) != 0 || (child = ::fork()) < 0)
            return;
        if (child == 0)
        {
            const char ok = lock.enter(0) ? 1 : 0;
            (void) !::write(ready[1], &ok, 1);
            // Blocks until the parent's destructor writes, keeping the lock meanwhile. The _exit
            // that follows skips destructors and exit handlers, so the child doesn't delete the
            // scratch folder or run the test program's shutdown.
            char go = 0;
            (void) !::read(done[0], &go, 1);
            ::_exit(0);
        }
        char ok = 0;
        held = ::read(ready[0], &ok, 1) == 1 && ok == 1;
    }
    ~ChildProcessHoldsLock()
    {
        if (child > 0)
        {
            // Release, wait, then close: after waitpid the child has ended, so its lock is gone
            // before the test goes on.
            const char go = 1;
            (void) !::write(done[1], &go, 1);
            int status = 0;
            ::waitpid(child, &status, 0);
        }
        for (int fd : { ready[0], ready[1], done[0], done[1] })
            if (fd >= 0)
                ::close(fd);
    }
    ChildProcessHoldsLock(const ChildProcessHoldsLock&) = delete;
    ChildProcessHoldsLock& operator=(const ChildProcessHoldsLock&) = delete;

    platform::InterProcessFileLock lock;
    int ready[2] { -1, -1 }, done[2] { -1, -1 };
    pid_t child = -1;
    bool held = false;
};

inline juce::File writeFile(const juce::File& file, const std::string& bytes)
{
    file.replaceWithData(bytes.data(), bytes.size());
    return file;
}
} // namespace tembra::test
