// The collection wavetables. Each wave is made from integer phases and the
// four basic operations in double precision only (no library maths, built
// without contraction), so its bytes do not depend on the C library or CPU.
#include "tools/factory-collection/CollectionBuild.h"

#include "engine/oscillators/WavetableFrameDetector.h"

#include <bit>
#include <cstdint>

namespace tembra::collectionBuild
{
// The row number is the asset number: it seeds the wave in synthesiseWave and is the position by
// which the program table picks an asset, so reordering rows changes both the audio and the
// references. buildAssets tries variants of each row until the frame detector reads one as
// intended, then renders the WAV and sidecar bytes and takes their digests. buildArchive packs
// those same bytes, so digests, archive entries and program references all agree.
const AssetName assetNames[assetCount] = {
    {"Amber Bloom", 0.9141090512275696f},    {"Circuit Ribbon", 0.8592088222503662f},
    {"Cobalt Weave", 0.8576062321662903f},   {"Dark Lens", 0.8415888547897339f},
    {"Drift Reed", 0.8845753073692322f},     {"Halo Shards", 0.8388123512268066f},
    {"Ice Teeth", 0.8752872943878174f},      {"Loom Voices", 0.8258160352706909f},
    {"Lunar Chimes", 0.9121595025062561f},   {"Magnet Width", 0.9786864519119263f},
    {"Mirage Notch", 0.8630887269973755f},   {"Nocturne Air", 0.9902645945549011f},
    {"Orbit Breath", 0.8420646190643311f},   {"Prism Bow", 0.8299082517623901f},
    {"Ribbon Vowels", 0.8166444301605225f},  {"Sand Loom", 0.9862781167030334f},
    {"Solar Alloy", 0.8500992059707642f},    {"Tidal Comb", 0.8496402502059937f},
    {"Vapor Wound", 0.9069707989692688f},    {"Vesper Alloy", 0.8624312281608582f},
};

namespace
{
constexpr int partials = 12;

// 32-bit xorshift: the only source of the waves' choices.
struct Xorshift
{
    // Must not start at zero: the shifts and XORs would then return zero forever.
    std::uint32_t state;
    std::uint32_t next()
    {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    }
    // 0 .. 1 in steps of 1/65536.
    double unit() { return static_cast<double>(next() >> 16) / 65536.0; }
};

// One cycle of a sine-like parabola at phase index p of 2048.
double parabola(int p)
{
    // Expects p in 0 .. 2047. Dividing by 1024 is exact in binary; p = 512 gives x = 0.5 and the
    // crest 1.0, p = 1536 gives x = 1.5 and the trough -1.0.
    const double x = static_cast<double>(p) / 1024.0; // 0 .. 2
    return x < 1.0 ? 4.0 * x * (1.0 - x) : -4.0 * (x - 1.0) * (2.0 - x);
}
} // namespace

std::vector<float> synthesiseWave(int asset, int variant)
{
    // Unsigned products wrap, so each pair gives the same seed on any machine. Asset 0, variant 0
    // starts from just 8, because the two large constants nearly cancel; the eight discarded draws
    // below spread those few bits. From here on the order of draws is part of the wave: an added,
    // removed or moved draw changes the bytes.
    Xorshift random{0x9e3779b9u ^ (static_cast<std::uint32_t>(asset + 1) * 2654435761u)
                    ^ (static_cast<std::uint32_t>(variant) * 40503u)};
    for (int i = 0; i < 8; ++i)
        random.next();

    // Per partial: level at the first and last frame and a phase offset.
    double from[partials], to[partials];
    int offset[partials];
    // Lies from 0.35 to just under 0.95, so higher partials always start from a smaller ceiling.
    const double tilt = 0.35 + 0.6 * random.unit();
    for (int k = 0; k < partials; ++k)
    {
        // Computes tilt to the power k by repeated multiplication, avoiding a library power
        // function whose last bit may vary.
        double fall = 1.0;
        for (int j = 0; j < k; ++j)
            fall *= tilt;
        from[k] = fall * (0.2 + 0.8 * random.unit());
        to[k] = fall * (0.2 + 0.8 * random.unit());
        offset[k] = static_cast<int>(random.next() % frameSize);
    }
    // The fundamental stays strong so every frame is one cycle.
    from[0] = 1.0;
    // Replaces the levels drawn for partial 0 in the loop; those draws still count in the
    // sequence, and its phase offset is kept.
    to[0] = 0.7 + 0.3 * random.unit();
    const double fold = 0.4 * random.unit(); // soft fold amount at the last frame

    std::vector<double> wave(static_cast<size_t>(frameSize * frameCount));
    double peak = 0.0;
    for (int f = 0; f < frameCount; ++f)
    {
        // Runs from exactly 0 to exactly 1, which needs at least two frames.
        const double t = static_cast<double>(f) / static_cast<double>(frameCount - 1);
        for (int n = 0; n < frameSize; ++n)
        {
            double sum = 0.0;
            for (int k = 0; k < partials; ++k)
            {
                // Partial k steps k + 1 phase units per sample, so it completes whole cycles in a
                // frame and the frame's end meets its start. The largest value before the
                // remainder is 12 * 2047 + 2047 = 26611, well within int.
                const int p = ((k + 1) * n + offset[k]) % frameSize;
                sum += (from[k] + (to[k] - from[k]) * t) * parabola(p);
            }
            // Cubic soft fold, growing over the frames.
            const double amount = fold * t;
            // Leaves the first frame untouched, since amount is 0 there. With amount 0.3, a sum of
            // 3 becomes 3 - 0.3 * 27 / 9 = 2.1. Regrouping the product could change the rounding,
            // and so the bytes.
            sum = sum - amount * sum * sum * sum / 9.0;
            wave[static_cast<size_t>(f * frameSize + n)] = sum;
            const double magnitude = sum < 0.0 ? -sum : sum;
            if (magnitude > peak)
                peak = magnitude;
        }
    }
    std::vector<float> samples(wave.size());
    // One gain for the whole table keeps the level differences between frames; the largest
    // magnitude lands at 0.89. A silent wave keeps gain 1 rather than dividing by zero.
    const double gain = peak > 0.0 ? 0.89 / peak : 1.0;
    for (size_t i = 0; i < wave.size(); ++i)
        samples[i] = static_cast<float>(wave[i] * gain);
    return samples;
}

juce::MemoryBlock wavBytes(const std::vector<float>& samples)
{
    juce::MemoryOutputStream out;
    const auto u32 = [&out](std::uint32_t v) { out.writeInt(static_cast<int>(v)); }; // little-endian
    const auto u16 = [&out](std::uint16_t v) { out.writeShort(static_cast<short>(v)); };
    const auto dataBytes = static_cast<std::uint32_t>(samples.size() * 4);
    out.write("RIFF", 4);
    // The RIFF size leaves out its own eight-byte chunk header. For 2048 * 64 samples, dataBytes
    // is 524288 and this is 524338. Data is a multiple of four bytes, so no padding byte is
    // needed.
    u32(4 + (8 + 18) + (8 + 4) + (8 + dataBytes));
    out.write("WAVE", 4);
    out.write("fmt ", 4);
    // Eighteen bytes rather than sixteen, to hold the zero extension size written last in this
    // chunk.
    u32(18);
    u16(3); // IEEE float
    u16(1);
    u32(sampleRate);
    u32(sampleRate * 4);
    u16(4);
    u16(32);
    u16(0);
    out.write("fact", 4);
    u32(4);
    // Counts samples per channel, which equals the vector size only because the file is mono.
    u32(static_cast<std::uint32_t>(samples.size()));
    out.write("data", 4);
    u32(dataBytes);
    for (float s : samples)
        u32(std::bit_cast<std::uint32_t>(s));
    return out.getMemoryBlock();
}

juce::MemoryBlock sidecarBytes(float confidence, const char* newLine)
{
    juce::XmlElement root("Tembra3Wavetable");
    root.setAttribute("version", 2);
    root.setAttribute("frameSize", frameSize);
    root.setAttribute("sourceFrames", frameCount);
    root.setAttribute("frames", frameCount);
    root.setAttribute("sampleRate", static_cast<double>(sampleRate));
    root.setAttribute("confidence", static_cast<double>(confidence));
    root.setAttribute("sampledAudio", 0);
    auto format = juce::XmlElement::TextFormat();
    // The line ending is part of the hashed bytes, so another newLine gives another sidecar
    // digest.
    format.newLineChars = newLine;
    const auto text = root.toString(format);
    return juce::MemoryBlock(text.toRawUTF8(), text.getNumBytesAsUTF8());
}

juce::String sha256Hex(const void* data, size_t size)
{
    return juce::SHA256(data, size).toHexString();
}

// On failure, assets holds just the rows finished before the failing one, so callers must check
// the result before indexing it.
bool buildAssets(std::vector<BuiltAsset>& assets, juce::String& error)
{
    constexpr int maximumVariants = 64;
    assets.clear();
    for (int a = 0; a < assetCount; ++a)
    {
        BuiltAsset asset;
        asset.name = assetNames[a].name;
        asset.confidence = assetNames[a].confidence;
        bool found = false;
        // Takes the lowest variant that passes. A change to the detector can therefore select
        // another variant and alter every digest of that asset.
        for (int variant = 0; variant < maximumVariants && !found; ++variant)
        {
            const auto samples = synthesiseWave(a, variant);
            const auto layout = WavetableFrameDetector::detect(samples);
            if (layout.frameSize != frameSize || layout.sourceFrames != frameCount || layout.frames != frameCount
                || layout.sampledAudio)
                continue;
            found = true;
            asset.variant = variant;
            asset.wav = wavBytes(samples);
            asset.sidecar = sidecarBytes(asset.confidence);
            asset.wavSha256 = sha256Hex(asset.wav.getData(), asset.wav.getSize());
            asset.sidecarSha256 = sha256Hex(asset.sidecar.getData(), asset.sidecar.getSize());
            // Hashes the samples alone, in the same little-endian form as the WAV data chunk, so
            // this digest does not depend on the header.
            juce::MemoryOutputStream audio;
            for (float s : samples)
                audio.writeInt(static_cast<int>(std::bit_cast<std::uint32_t>(s)));
            asset.audioSha256 = sha256Hex(audio.getData(), audio.getDataSize());
        }
        if (!found)
        {
            error = "No candidate of \"" + asset.name + "\" reads as 2048 x 64 frames";
            return false;
        }
        assets.push_back(std::move(asset));
    }
    return true;
}

juce::MemoryBlock buildArchive(const std::vector<BuiltAsset>& assets)
{
    // Local-time fields of a fixed moment read back the same in every zone.
    const juce::Time stamp(2026, 10, 1, 0, 0, 0, 0, true);
    juce::ZipFile::Builder builder;
    for (const auto& asset : assets)
    {
        // The builder owns the stream, but the stream only refers to the asset's block, so assets
        // must stay alive and unchanged until writeToStream has read it.
        builder.addEntry(new juce::MemoryInputStream(asset.wav, false), 9, "Wavetables/" + asset.wavSha256 + ".wav", stamp);
        // Filed under the WAV's digest, not its own, so that the pair shares one stem.
        builder.addEntry(new juce::MemoryInputStream(asset.sidecar, false), 9,
                         "Wavetables/" + asset.wavSha256 + ".tembra3wt", stamp);
    }
    juce::MemoryOutputStream out;
    builder.writeToStream(out, nullptr);
    return out.getMemoryBlock();
}
} // namespace tembra::collectionBuild
