// The starter archive: eight wavetables with their sidecars and a manifest of
// their digests, as one deflated ZIP (README.md, "Starter archive").
#include "tools/factory-collection/CollectionBuild.h"

#include "engine/oscillators/WavetableFrameDetector.h"

#include <cmath>
#include <cstdint>

namespace tembra::collectionBuild
{
// Picks a name and a seed by index, then tries synthesis variants until one, rounded to 16 bits,
// is read by the frame detector as the wanted frame layout. The accepted samples become a mono WAV
// and gain a sidecar, whose confidence is nudged upwards until its text has the required size.
// Both wait in a member list, from which the manifest of digests is made and the ZIP is filled.
// The order of this array therefore settles the seeds, the manifest and the order of the ZIP
// entries.
const StarterName starterNames[starterCount] = {
    { "TB WT 01 - Velvet Prism", 0.93f },
    { "TB WT 02 - Copper Reed", 0.91f },
    { "TB WT 03 - Glass Harmonics", 0.92f },
    { "TB WT 04 - Pulse Garden", 0.9f },
    { "TB WT 05 - Hollow Bell", 0.94f },
    { "TB WT 06 - Saw Horizon", 0.95f },
    { "TB WT 07 - Folded Ember", 0.88f },
    { "TB WT 08 - Vowel Lattice", 0.89f },
};

namespace
{
// Nearest 16-bit step, halves away from zero; the input lies within +-0.89.
std::int16_t toPcm16(float sample)
{
    // The cast drops the fraction, so half a step is added away from zero first: 0.5 scales to
    // 16383.5 and gives 16384, and -0.5 gives -16384.
    const double scaled = static_cast<double>(sample) * 32767.0;
    return static_cast<std::int16_t>(scaled < 0.0 ? scaled - 0.5 : scaled + 0.5);
}

juce::MemoryBlock pcm16WavBytes(const std::vector<std::int16_t>& samples)
{
    juce::MemoryOutputStream out;
    const auto u32 = [&out](std::uint32_t v) { out.writeInt(static_cast<int>(v)); }; // little-endian
    const auto u16 = [&out](std::uint16_t v) { out.writeShort(static_cast<short>(v)); };
    const auto dataBytes = static_cast<std::uint32_t>(samples.size() * 2);
    out.write("RIFF", 4);
    // The RIFF size counts what follows this field: the WAVE tag, the 24-byte fmt chunk and the
    // data chunk with its 8-byte header. 262144 data bytes give 262180.
    u32(4 + (8 + 16) + (8 + dataBytes));
    out.write("WAVE", 4);
    out.write("fmt ", 4);
    u32(16);
    u16(1); // integer PCM
    u16(1);
    u32(sampleRate);
    u32(sampleRate * 2);
    u16(2);
    u16(16);
    out.write("data", 4);
    u32(dataBytes);
    for (auto s : samples)
        u16(static_cast<std::uint16_t>(s));
    return out.getMemoryBlock();
}

} // namespace

bool buildStarterArchive(juce::MemoryBlock& archive, juce::String& error)
{
    constexpr int maximumVariants = 64;
    struct Member
    {
        juce::String path;
        juce::MemoryBlock bytes;
    };
    std::vector<Member> members;
    for (int s = 0; s < starterCount; ++s)
    {
        bool found = false;
        for (int variant = 0; variant < maximumVariants && !found; ++variant)
        {
            const auto wave = synthesiseWave(starterSeedBase + s, variant);
            std::vector<std::int16_t> pcm(wave.size());
            std::vector<float> decoded(wave.size());
            for (size_t i = 0; i < wave.size(); ++i)
            {
                pcm[i] = toPcm16(wave[i]);
                // The detector judges the rounded samples that the WAV will hold, not the
                // synthesised floats.
                decoded[i] = static_cast<float>(pcm[i]) / 32768.0f;
            }
            const auto layout = WavetableFrameDetector::detect(decoded);
            if (layout.frameSize != frameSize || layout.sourceFrames != frameCount || layout.frames != frameCount
                || layout.sampledAudio)
                continue;
            found = true;
            // The first confidence at or above the listed one whose sidecar
            // text is 211 bytes (its shortest decimal form has 17 digits).
            float confidence = starterNames[s].confidence;
            auto sidecar = sidecarBytes(confidence, "\r\n");
            for (int step = 0; step < 4096 && sidecar.getSize() != starterSidecarSize; ++step)
            {
                // One float step near 0.9 is about 0.00000006, so 4096 steps raise the confidence
                // by less than 0.00025.
                confidence = std::nextafter(confidence, 2.0f);
                sidecar = sidecarBytes(confidence, "\r\n");
            }
            if (sidecar.getSize() != starterSidecarSize)
            {
                error = "No sidecar of 211 bytes for \"" + juce::String(starterNames[s].name) + "\"";
                return false;
            }
            const juce::String base = juce::String("Wavetables/") + starterNames[s].name;
            members.push_back({ base + ".wav", pcm16WavBytes(pcm) });
            members.push_back({ base + ".tembra3wt", sidecar });
        }
        if (!found)
        {
            error = "No starter candidate of \"" + juce::String(starterNames[s].name) + "\" reads as 2048 x 64 frames";
            return false;
        }
    }

    juce::String manifest;
    manifest << "{\n  \"schema\": 1,\n  \"presets\": 0,\n  \"wavetables\": " << starterCount << ",\n  \"files\": {\n";
    for (size_t m = 0; m < members.size(); ++m)
        manifest << "    \"" << members[m].path << "\": \""
                 << sha256Hex(members[m].bytes.getData(), members[m].bytes.getSize()) << "\""
                 << (m + 1 < members.size() ? ",\n" : "\n");
    manifest << "  }\n}\n";

    // A fixed stamp keeps the archive's bytes the same from run to run, which a byte comparison
    // needs. JUCE counts months from zero.
    const juce::Time stamp(2026, 10, 1, 0, 0, 0, 0, true);
    juce::ZipFile::Builder builder;
    // The builder owns the streams it is given and deletes them. The true makes each stream copy
    // its data, and 9 is the strongest compression.
    builder.addEntry(new juce::MemoryInputStream(manifest.toRawUTF8(), manifest.getNumBytesAsUTF8(), true), 9,
        "manifest.json", stamp);
    for (const auto& member : members)
        builder.addEntry(new juce::MemoryInputStream(member.bytes, true), 9, member.path, stamp);
    juce::MemoryOutputStream out;
    builder.writeToStream(out, nullptr);
    // Assigned only on success; a failed build leaves the caller's block as it was and sets error.
    archive = out.getMemoryBlock();
    return true;
}
} // namespace tembra::collectionBuild
