// Any bytes as a wavetable sidecar: refused (entry untouched) or read into an
// entry whose values all lie in their documented ranges; written back, it
// reads again.
#include "content/wavetables/Tembra3WavetableLibrary.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace
{
// std::abort ends the process at once, which the fuzzer reports with the input that caused it;
// unlike assert, it also works in builds that define NDEBUG.
void require(bool condition)
{
    if (!condition)
        std::abort();
}

// Both ends count as inside, and a NaN or an infinity fails.
bool within(float v, float lo, float hi)
{
    return std::isfinite(v) && v >= lo && v <= hi;
}

// Runs on the entry read from the fuzzed bytes and again on the one read back after writing, so
// both must meet the same rules.
void checkRanges(const Tembra3WavetableLibrary::Entry& e)
{
    require(e.analysed);
    require(e.sampleMode >= 0 && e.sampleMode <= 4);
    // Has to hold before the slot loop below, which indexes grainSlots up to this count.
    require(e.grainSlotCount <= e.grainSlots.size());
    require(e.zones.size() <= static_cast<std::size_t>(Tembra3WavetableLibrary::maxSidecarZones));
    // Zones belong to mode 4 and grain slots to mode 2; in another mode each must be empty.
    require(e.sampleMode == 4 || e.zones.empty());
    require(e.sampleMode == 2 || e.grainSlotCount == 0);
    if (e.sampleMode == 0)
        return;
    require(e.frameSize == 2048 && e.frames == 1 && e.sourceFrames == 1 && e.sampledAudio);
    require(e.sampleRoot >= 0 && e.sampleRoot <= 127);
    require(within(e.grainLengthMs, 4.0f, 4000.0f) && within(e.grainsPerSecond, 0.1f, 150.0f));
    require(within(e.grainLengthRandom, 0.0f, 0.95f) && within(e.grainPanRandom, 0.0f, 1.0f));
    // The end is bounded below by the start: a scan from 0.6 to 0.5 fails although both values lie
    // in 0 to 1.
    require(within(e.grainScanStart, 0.0f, 1.0f) && within(e.grainScanEnd, e.grainScanStart, 1.0f));
    require(e.grainOffsetDirection >= -1 && e.grainOffsetDirection <= 1);
    for (std::size_t i = 0; i < e.grainSlotCount; ++i)
        require(within(e.grainSlots[i].pitchRatio, 1.0f / 64.0f, 64.0f) && within(e.grainSlots[i].gain, 0.0f, 32.0f)
                && within(e.grainSlots[i].pan, -1.0f, 1.0f));
    for (const auto& z : e.zones)
    {
        require(z.lowKey >= 0 && z.highKey <= 127 && z.root >= 0 && z.root <= 127);
        require(z.lowVelocity >= 1 && z.highVelocity <= 127);
        require(z.rate >= 8000.0 && z.rate <= 384000.0);
        // Exactly -1 is accepted beside the range of 0 to 32 seconds; -0.5 fails.
        require(z.releaseSeconds == -1.0f || within(z.releaseSeconds, 0.0f, 32.0f));
        require(z.sequencePosition >= 1 && z.sequencePosition <= z.sequenceLength && z.sequenceLength <= 128);
        require(z.sequenceGroup >= 0 && z.sequenceGroup <= 1024);
        require(within(z.sustainLevel, 0.0f, 1.0f));
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const juce::TemporaryFile folder;
    static const bool created = folder.getFile().createDirectory().wasOk();
    if (!created)
        return 0;
    const auto wav = folder.getFile().getChildFile("Fuzz.wav");
    if (!Tembra3WavetableLibrary::metadataFileFor(wav).replaceWithData(data, size))
        return 0;

    // These two marks show in the refusal branch whether a failed read wrote to the entry.
    Tembra3WavetableLibrary::Entry entry;
    entry.name = "untouched";
    entry.analysed = false;
    if (!Tembra3WavetableLibrary::readMetadata(wav, entry))
    {
        require(entry.name == "untouched" && !entry.analysed && entry.zones.empty());
        return 0;
    }
    checkRanges(entry);
    // writeMetadata takes no path, so the entry must carry the file before it is written.
    entry.file = wav;
    require(Tembra3WavetableLibrary::writeMetadata(entry));
    Tembra3WavetableLibrary::Entry again;
    require(Tembra3WavetableLibrary::readMetadata(wav, again));
    checkRanges(again);
    // The round trip compares just the mode and the zone count; other values need only lie in
    // range again.
    require(again.sampleMode == entry.sampleMode && again.zones.size() == entry.zones.size());
    return 0;
}
