// The ".tembra3wt" sidecar beside a WAV: its frame layout and, for sampled
// sounds, the playback settings, grain slots and zones. Sidecars arrive with
// packs and copied folders, so the reader takes them only through the capped
// XML reader and clamps every value; unknown attributes and children are
// ignored, a version of 3 or more is refused.
#include "content/wavetables/Tembra3WavetableLibrary.h"

#include "services/platform/AtomicFileWrite.h"
#include "services/platform/SafeXmlReader.h"
#include "services/platform/XmlTreeAccess.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
using Entry = Tembra3WavetableLibrary::Entry;

constexpr const char* rootTag = "Tembra3Wavetable";
constexpr int writtenVersion = 2;
// A sidecar without a version counts as 0 and is accepted, as are 1 and 2. Raising writtenVersion
// to this value would make the library refuse its own files.
constexpr int firstRefusedVersion = 3;
// Given to every zone that is read, whatever its root key. It is not stored in the sidecar.
constexpr double regionReferenceFrequency = 261.6255653006;

// The values are stored in sidecars, so they must not be renumbered. The reader accepts 0 to 4:
// every mode above 0 gets the common playback settings, while grain settings and zones are read
// only for the two modes named here.
enum SampleMode : int
{
    wavetableMode = 0,
    grainMode = 2,
    instrumentMode = 4
};

tembra::platform::XmlReadLimits sidecarLimits()
{
    tembra::platform::XmlReadLimits limits;
    limits.maxBytes = 1u << 20; // 1,024 zones of every attribute fit with room to spare
    limits.maxDepth = 16;
    limits.maxElements = 16384;
    return limits;
}

// The attribute as a real: "nan" and "inf" spelled out are not numbers.
double real(const juce::XmlElement& e, const char* name, double fallback)
{
    if (!e.hasAttribute(name))
        return fallback;
    // The sign is taken off only for the spelling test and is looked up again in text, so "-inf"
    // gives minus infinity. The caller then picks a replacement: clampReal takes its default,
    // limitReal takes 0.
    const auto text = e.getStringAttribute(name).trim();
    const auto bare = text.trimCharactersAtStart("+-");
    if (bare.startsWithIgnoreCase("nan"))
        return std::numeric_limits<double>::quiet_NaN();
    if (bare.startsWithIgnoreCase("inf"))
        return text.startsWithChar('-') ? -std::numeric_limits<double>::infinity()
                                        : std::numeric_limits<double>::infinity();
    // Text without a number gives 0 here, not the fallback. A zone rate of "abc" therefore ends up
    // at 8000, the lower limit, and not at 44100.
    return text.getDoubleValue();
}

// Absent or not finite: the default; else limited to lo..hi.
float clampReal(const juce::XmlElement& e, const char* name, double fallback, double lo, double hi)
{
    const double v = real(e, name, fallback);
    // The finite test has to come first, since std::clamp would hand a NaN straight back. A pan of
    // 3 becomes 1, and a pan of "nan" becomes the default 0.
    return static_cast<float>(std::isfinite(v) ? std::clamp(v, lo, hi) : fallback);
}

// Absent: the default; a finite value of at least 0 limited to hi; else 0.
float limitReal(const juce::XmlElement& e, const char* name, double fallback, double hi)
{
    // The fallback is returned unlimited, so a default may lie outside the range. releaseSeconds
    // uses this: absent stays -1, while a written -1 becomes 0.
    if (!e.hasAttribute(name))
        return static_cast<float>(fallback);
    const double v = real(e, name, fallback);
    return static_cast<float>(std::isfinite(v) && v >= 0.0 ? std::min(v, hi) : 0.0);
}

int clampInt(const juce::XmlElement& e, const char* name, int fallback, int lo, int hi)
{
    // The lower limit must not exceed the upper one. Text that is not a number counts as 0 and is
    // then limited, so a highVelocity of "abc" becomes 1.
    return std::clamp(e.getIntAttribute(name, fallback), lo, hi);
}

bool flag(const juce::XmlElement& e, const char* name)
{
    return e.getBoolAttribute(name, false);
}

Tembra3WavetableLibrary::GrainSlot readSlot(const juce::XmlElement& e)
{
    Tembra3WavetableLibrary::GrainSlot s;
    // A position of -1 marks an absent attribute. The sample is not open here, so there is no
    // length to limit first and end by.
    s.first = e.getIntAttribute("first", -1);
    s.end = e.getIntAttribute("end", -1);
    // The range is six octaves either way, as 2 to the power 6 is 64.
    s.pitchRatio = clampReal(e, "pitchRatio", 1.0, 1.0 / 64.0, 64.0);
    s.gain = clampReal(e, "gain", 1.0, 0.0, 32.0);
    s.pan = clampReal(e, "pan", 0.0, -1.0, 1.0);
    return s;
}

// Builds one zone from its attributes. Each default has to match what writeZone leaves out, or a
// zone would change when it is saved and loaded again.
tembra::SampleRegion readZone(const juce::XmlElement& e)
{
    tembra::SampleRegion r;
    r.first = e.getIntAttribute("first", -1);
    r.end = e.getIntAttribute("end", -1);
    r.loopStart = e.getIntAttribute("loopStart", 0);
    r.loopEnd = e.getIntAttribute("loopEnd", 0);
    r.crossfade = e.getIntAttribute("crossfade", 0);
    r.releaseStart = e.getIntAttribute("releaseStart", 0);
    r.lowKey = clampInt(e, "lowKey", 0, 0, 127);
    r.highKey = clampInt(e, "highKey", 127, 0, 127);
    r.root = clampInt(e, "root", 60, 0, 127);
    r.lowVelocity = clampInt(e, "lowVelocity", 1, 1, 127);
    r.highVelocity = clampInt(e, "highVelocity", 127, 1, 127);
    // The value passes through float on its way to double. Whole-number rates in this range
    // survive exactly; a fractional one may be rounded.
    r.rate = static_cast<double>(clampReal(e, "rate", 44100.0, 8000.0, 384000.0));
    r.rootFrequency = regionReferenceFrequency;
    r.gainDb = clampReal(e, "gainDb", 0.0, -60.0, 24.0);
    r.keyTrackDb = clampReal(e, "keyTrackDb", 0.0, -4.0, 4.0);
    r.velocityTrack = limitReal(e, "velocityTrack", 0.0, 1.0);
    r.attackSeconds = limitReal(e, "attackSeconds", 0.0, 4.0);
    // Absent stays at -1, which is how a zone without a release time of its own is told from one
    // with a release of 0.
    r.releaseSeconds = limitReal(e, "releaseSeconds", -1.0, 32.0);
    r.ignoreKeyRelease = flag(e, "ignoreKeyRelease");
    r.chokeGroup = clampInt(e, "chokeGroup", 0, 0, 128);
    r.offBy = clampInt(e, "offBy", 0, 0, 128);
    r.sequenceLength = clampInt(e, "sequenceLength", 1, 1, 128);
    // sequenceLength must be read first, because it is the upper limit here: position 6 in a
    // sequence of 4 becomes 4. The length is at least 1, so the range is never empty.
    r.sequencePosition = clampInt(e, "sequencePosition", 1, 1, r.sequenceLength);
    // A zone that does not take turns gets group 0, even if the sidecar names a group.
    r.sequenceGroup = r.sequenceLength >= 2 ? clampInt(e, "sequenceGroup", 1, 1, 1024) : 0;
    r.contourFlags = clampInt(e, "contourFlags", 0, 0, 7);
    // Without contour flags, the hold, decay and sustain attributes are ignored and get neutral
    // values: no hold, no decay, full level.
    const bool contour = r.contourFlags >= 1;
    r.holdSeconds = contour ? limitReal(e, "holdSeconds", 0.0, 32.0) : 0.0f;
    r.decaySeconds = contour ? limitReal(e, "decaySeconds", 0.0, 32.0) : 0.0f;
    r.sustainLevel = contour ? clampReal(e, "sustainLevel", 1.0, 0.0, 1.0) : 1.0f;
    r.pingPong = flag(e, "pingPong");
    return r;
}

// The settings shared by all sample modes. readMetadata calls this for every mode above 0, and
// adds readGrainSettings for the grain mode alone.
void readPlayback(const juce::XmlElement& root, Entry& e)
{
    e.sampleRoot = clampInt(root, "sampleRoot", 60, 0, 127);
    e.spectralAnalysis = flag(root, "spectralAnalysis");
    e.grainLengthMs = clampReal(root, "grainLengthMs", 125.0, 4.0, 4000.0);
    e.grainsPerSecond = clampReal(root, "grainsPerSecond", 8.0, 0.1, 150.0);
    e.grainLengthRandom = limitReal(root, "grainLengthRandom", 0.0, 0.95);
    const int direction = root.getIntAttribute("grainOffsetDirection", 0);
    // Only the sign matters: 7 becomes 1 and -3 becomes -1.
    e.grainOffsetDirection = direction > 0 ? 1 : (direction < 0 ? -1 : 0);
    e.grainPanRandom = limitReal(root, "grainPanRandom", 0.0, 1.0);
}

// Expects grainSlotCount to be 0 on entry, as readMetadata sets it, because slots are appended
// from that count on.
void readGrainSettings(const juce::XmlElement& root, Entry& e)
{
    e.zadedGrainRatio = clampReal(root, "zadedGrainRatio", 0.0, 0.0, 16.0);
    e.zadedClockJitter = clampReal(root, "zadedClockJitter", 0.0, -1.0, 1.0);
    e.zadedSlotGain = clampReal(root, "zadedSlotGain", 1.0, 0.0, 32.0);
    e.zadedDecayShape = clampReal(root, "zadedDecayShape", -1.0, -1.0, 1.0);
    e.zadedAuxRatio = clampReal(root, "zadedAuxRatio", 0.0, 0.0, 64.0);
    e.zadedAuxFrequency = clampReal(root, "zadedAuxFrequency", 0.0, 0.0, 20000.0);
    e.zadedAuxWave = clampInt(root, "zadedAuxWave", 0, 0, 2);
    e.zadedWindow = clampInt(root, "zadedWindow", 0, 0, 3);
    e.zadedTukeyShape = clampReal(root, "zadedTukeyShape", 0.5, 0.0, 1.0);
    e.zadedJitterSlower = flag(root, "zadedJitterSlower");
    e.zadedStartWidth = clampReal(root, "zadedStartWidth", 0.0, 0.0, 1.0);
    for (const auto* child : root.getChildWithTagNameIterator("GrainSlot"))
    {
        // Slots beyond the fixed array are dropped in document order, and the sidecar is still
        // accepted.
        if (e.grainSlotCount >= e.grainSlots.size())
            break;
        e.grainSlots[e.grainSlotCount++] = readSlot(*child);
    }
    e.zadedClockMode = clampInt(root, "zadedClockMode", 0, 0, 3);
    e.zadedSyncSteps = clampInt(root, "zadedSyncSteps", 10, 1, 10);
    e.grainScanMode = clampInt(root, "grainScanMode", 0, 0, 3);
    e.grainScanRate = clampReal(root, "grainScanRate", 0.0, -2.0, 2.0);
    e.grainScanStart = clampReal(root, "grainScanStart", 0.0, 0.0, 1.0);
    // The start must already be read, since it is the lower limit for the end. A start of 0.6 with
    // an end of 0.3 gives 0.6 for both, so the end never lies before the start.
    e.grainScanEnd = clampReal(root, "grainScanEnd", 1.0, static_cast<double>(e.grainScanStart), 1.0);
    e.grainScanKeyTrack = flag(root, "grainScanKeyTrack");
    e.grainPhaseLock = flag(root, "grainPhaseLock");
    e.grainOffsetRandom = clampReal(root, "grainOffsetRandom", 0.0, 0.0, 1.0);
    e.grainReverseChance = clampReal(root, "grainReverseChance", 0.0, 0.0, 1.0);
    e.grainPitchRandom = clampReal(root, "grainPitchRandom", 0.0, 0.0, 48.0);
}

void setReal(juce::XmlElement& e, const char* name, double value)
{
    e.setAttribute(name, value);
}

// Flags are stored as 1 or 0, which getBoolAttribute in flag() reads back.
void setFlag(juce::XmlElement& e, const char* name, bool value)
{
    e.setAttribute(name, value ? 1 : 0);
}

// Attributes that are left out read back as the defaults in readZone, so each condition here has
// to agree with its default there. rootFrequency is not written because the reader sets it itself.
void writeZone(juce::XmlElement& z, const tembra::SampleRegion& r)
{
    z.setAttribute("first", r.first);
    z.setAttribute("end", r.end);
    z.setAttribute("loopStart", r.loopStart);
    z.setAttribute("loopEnd", r.loopEnd);
    z.setAttribute("crossfade", r.crossfade);
    if (r.releaseStart > 0)
        z.setAttribute("releaseStart", r.releaseStart);
    z.setAttribute("lowKey", r.lowKey);
    z.setAttribute("highKey", r.highKey);
    z.setAttribute("root", r.root);
    z.setAttribute("lowVelocity", r.lowVelocity);
    z.setAttribute("highVelocity", r.highVelocity);
    setReal(z, "rate", r.rate);
    setReal(z, "gainDb", r.gainDb);
    setReal(z, "keyTrackDb", r.keyTrackDb);
    setReal(z, "velocityTrack", r.velocityTrack);
    setReal(z, "attackSeconds", r.attackSeconds);
    // A negative release must be left out, not written: limitReal would turn a stored -1 into 0,
    // and the zone would come back with an instant release.
    if (r.releaseSeconds >= 0.0f)
        setReal(z, "releaseSeconds", r.releaseSeconds);
    if (r.ignoreKeyRelease)
        setFlag(z, "ignoreKeyRelease", true);
    if (r.chokeGroup > 0)
        z.setAttribute("chokeGroup", r.chokeGroup);
    if (r.offBy > 0)
        z.setAttribute("offBy", r.offBy);
    // For a length of 1 the reader restores position 1 and group 0 by itself.
    if (r.sequenceLength > 1)
    {
        z.setAttribute("sequenceLength", r.sequenceLength);
        z.setAttribute("sequencePosition", r.sequencePosition);
        z.setAttribute("sequenceGroup", r.sequenceGroup);
    }
    // The three contour values go with the flags, because readZone ignores them when the flags are
    // 0.
    if (r.contourFlags != 0)
    {
        z.setAttribute("contourFlags", r.contourFlags);
        setReal(z, "holdSeconds", r.holdSeconds);
        setReal(z, "decaySeconds", r.decaySeconds);
        setReal(z, "sustainLevel", r.sustainLevel);
    }
    setFlag(z, "pingPong", r.pingPong);
}

// Most optional values are written only when they differ from the reader's default. When a default
// changes in readPlayback or readGrainSettings, the matching test here has to change too, or an
// omitted value would read back as something else.
void writePlayback(juce::XmlElement& root, const Entry& e)
{
    root.setAttribute("sampleRoot", e.sampleRoot);
    if (e.spectralAnalysis)
        setFlag(root, "spectralAnalysis", true);
    setReal(root, "grainLengthMs", e.grainLengthMs);
    setReal(root, "grainsPerSecond", e.grainsPerSecond);
    if (e.zadedGrainRatio != 0.0f)
        setReal(root, "zadedGrainRatio", e.zadedGrainRatio);
    if (e.zadedClockJitter != 0.0f)
        setReal(root, "zadedClockJitter", e.zadedClockJitter);
    if (e.zadedSlotGain != 1.0f)
        setReal(root, "zadedSlotGain", e.zadedSlotGain);
    // The default of -1 is left out; a shape of 0 is a real value and is written.
    if (e.zadedDecayShape >= 0.0f)
        setReal(root, "zadedDecayShape", e.zadedDecayShape);
    if (e.zadedAuxRatio != 0.0f)
        setReal(root, "zadedAuxRatio", e.zadedAuxRatio);
    if (e.zadedAuxFrequency != 0.0f)
        setReal(root, "zadedAuxFrequency", e.zadedAuxFrequency);
    if (e.zadedAuxWave != 0)
        root.setAttribute("zadedAuxWave", e.zadedAuxWave);
    if (e.zadedWindow != 0)
        root.setAttribute("zadedWindow", e.zadedWindow);
    // The shape is kept for window 2 alone. With any other window it reads back as 0.5.
    if (e.zadedWindow == 2)
        setReal(root, "zadedTukeyShape", e.zadedTukeyShape);
    if (e.zadedJitterSlower)
        setFlag(root, "zadedJitterSlower", true);
    if (e.zadedStartWidth > 0.0f)
        setReal(root, "zadedStartWidth", e.zadedStartWidth);
    // The count is a separate field from the array, so it is limited here before it is used as an
    // index.
    const auto slots = std::min<std::size_t>(e.grainSlotCount, e.grainSlots.size());
    for (std::size_t i = 0; i < slots; ++i)
    {
        const auto& s = e.grainSlots[i];
        auto* child = root.createNewChildElement("GrainSlot");
        child->setAttribute("first", s.first);
        child->setAttribute("end", s.end);
        setReal(*child, "pitchRatio", s.pitchRatio);
        setReal(*child, "gain", s.gain);
        setReal(*child, "pan", s.pan);
    }
    if (e.zadedClockMode != 0)
        root.setAttribute("zadedClockMode", e.zadedClockMode);
    // The default is 10, not 0, so a step count of 1 is written and 10 is left out.
    if (e.zadedSyncSteps != 10)
        root.setAttribute("zadedSyncSteps", e.zadedSyncSteps);
    setReal(root, "grainLengthRandom", e.grainLengthRandom);
    setReal(root, "grainPanRandom", e.grainPanRandom);
    // readMetadata looks at these three flags only in instrument mode, so they are written only
    // there.
    if (e.sampleMode == instrumentMode)
    {
        if (e.regionStartFromPosition)
            setFlag(root, "regionStartFromPosition", true);
        if (e.selectRegionByMidiNote)
            setFlag(root, "selectRegionByMidiNote", true);
        if (e.pitchedRegionSelection)
            setFlag(root, "pitchedRegionSelection", true);
    }
    // Any one of these four settings brings in the whole group. With scan mode 0 and a pitch
    // spread of 2, for example, the scan mode, rate, start and end are written as well. The rate,
    // key tracking and phase lock do not bring it in by themselves.
    const bool scanGroup = e.sampleMode == grainMode
                           && (e.grainScanMode != 0 || e.grainOffsetRandom > 0.0f || e.grainReverseChance > 0.0f
                               || e.grainPitchRandom > 0.0f);
    if (scanGroup)
    {
        root.setAttribute("grainScanMode", e.grainScanMode);
        setReal(root, "grainScanRate", e.grainScanRate);
        setReal(root, "grainScanStart", e.grainScanStart);
        setReal(root, "grainScanEnd", e.grainScanEnd);
        setFlag(root, "grainScanKeyTrack", e.grainScanKeyTrack);
        if (e.grainPhaseLock)
            setFlag(root, "grainPhaseLock", true);
        setReal(root, "grainOffsetRandom", e.grainOffsetRandom);
        if (e.grainOffsetDirection != 0)
            root.setAttribute("grainOffsetDirection", e.grainOffsetDirection);
        setReal(root, "grainReverseChance", e.grainReverseChance);
        setReal(root, "grainPitchRandom", e.grainPitchRandom);
    }
}
} // namespace

// The extension is replaced, not extended: "Lead.wav" has its sidecar in "Lead.tembra3wt".
// Reading, writing, copying and deleting all go through this name, so a change here would cut
// existing WAVs off from their sidecars.
juce::File Tembra3WavetableLibrary::metadataFileFor(const juce::File& wav)
{
    return wav.getSiblingFile(wav.getFileNameWithoutExtension() + ".tembra3wt");
}

// Returns false and leaves entry untouched if the sidecar is absent, unreadable, has another root
// tag or a refused version. The caller can then go on as if there were none.
bool Tembra3WavetableLibrary::readMetadata(const juce::File& wav, Entry& entry)
{
    const auto file = metadataFileFor(wav);
    if (!file.existsAsFile())
        return false;
    const auto root = tembra::platform::readXmlFile(file, sidecarLimits());
    if (root == nullptr || !tembra::platform::hasTag(*root, rootTag) || root->getIntAttribute("version", 0) >= firstRefusedVersion)
        return false;

    // Starts from the caller's entry so that its id, name, kind and file survive. The work is done
    // on a copy that replaces entry only at the end.
    Entry e = entry;
    // The layout numbers are taken as written here. For a declared layout, analyseFile checks them
    // against the WAV's samples.
    e.frameSize = root->getIntAttribute("frameSize", 2048);
    e.sourceFrames = root->getIntAttribute("sourceFrames", 1);
    e.frames = root->getIntAttribute("frames", 1);
    e.sampleRate = real(*root, "sampleRate", 0.0);
    e.confidence = static_cast<float>(real(*root, "confidence", 0.0));
    e.sampledAudio = flag(*root, "sampledAudio");
    e.explicitLayout = flag(*root, "explicitLayout");
    e.preserveAmplitude = flag(*root, "preserveAmplitude");
    // The copy may carry slots from an earlier read. Without this reset, new slots would be added
    // after the old ones.
    e.grainSlotCount = 0;
    e.sampleMode = clampInt(*root, "sampleMode", 0, 0, 4);
    if (e.sampleMode < 1)
    {
        e.zones.clear();
    }
    else
    {
        readPlayback(*root, e);
        if (e.sampleMode == grainMode)
            readGrainSettings(*root, e);
        // A sampled sound has no frame layout, so whatever the sidecar says about frames is
        // replaced by one frame of 2048.
        e.sourceFrames = 1;
        e.frameSize = 2048;
        e.frames = 1;
        e.sampledAudio = true;
        e.zones.clear();
        if (e.sampleMode == instrumentMode)
        {
            e.regionStartFromPosition = flag(*root, "regionStartFromPosition");
            e.selectRegionByMidiNote = flag(*root, "selectRegionByMidiNote");
            e.pitchedRegionSelection = flag(*root, "pitchedRegionSelection");
            for (const auto* zone : root->getChildWithTagNameIterator("Zone"))
            {
                // Zones past the limit are dropped, and those read so far are kept.
                if (static_cast<int>(e.zones.size()) >= maxSidecarZones)
                    break;
                e.zones.push_back(readZone(*zone));
            }
        }
    }
    e.analysed = true;
    entry = std::move(e);
    return true;
}

// An entry without a file has no place for a sidecar and is refused. The atomic write means that a
// failed save does not leave a half-written sidecar over the old one.
bool Tembra3WavetableLibrary::writeMetadata(const Entry& entry)
{
    if (entry.file == juce::File())
        return false;
    const auto text = metadataText(entry);
    // The byte count leaves out the terminating null, so none ends up in the file.
    return tembra::platform::writeFileAtomically(metadataFileFor(entry.file), text.toRawUTF8(),
                                                 text.getNumBytesAsUTF8());
}

// Only builds the text and touches no file. The layout attributes are written for every entry, the
// playback settings only for sampled sounds.
juce::String Tembra3WavetableLibrary::metadataText(const Entry& entry)
{
    juce::XmlElement root(rootTag);
    root.setAttribute("version", writtenVersion);
    root.setAttribute("frameSize", entry.frameSize);
    root.setAttribute("sourceFrames", entry.sourceFrames);
    root.setAttribute("frames", entry.frames);
    setReal(root, "sampleRate", entry.sampleRate);
    setReal(root, "confidence", entry.confidence);
    setFlag(root, "sampledAudio", entry.sampledAudio);
    setFlag(root, "explicitLayout", entry.explicitLayout);
    setFlag(root, "preserveAmplitude", entry.preserveAmplitude);
    // Mode 0 is left out because it is the reader's default, so a plain wavetable gets a sidecar
    // with no playback settings.
    if (entry.sampleMode != wavetableMode)
    {
        root.setAttribute("sampleMode", entry.sampleMode);
        writePlayback(root, entry);
    }
    // Zones are written in list order, and readMetadata keeps that order.
    for (const auto& zone : entry.zones)
        writeZone(*root.createNewChildElement("Zone"), zone);

    juce::XmlElement::TextFormat format;
    // Fixed line ends make the text the same on every platform.
    format.newLineChars = "\r\n";
    return root.toString(format);
}
