/*
 * Holds editor preferences, engine overrides and project options as properties on the root of the
 * parameter state. Reads go through a parser and a range check, so callers get a usable number
 * whatever the tree contains. An override setter validates first, then writes the tree, then
 * stores the atomic copy and finally notifies the host; restoreProjectOptions() goes the other way
 * and refills the atomics from the tree. The effective getters combine those atomics with the
 * current parameter values through the static rules in VoiceSnapshot.
 */
#include "plugin/state/Tembra3ProjectOptions.h"

#include "plugin/processor/PluginProcessor.h"
#include "plugin/processor/snapshot/VoiceSnapshot.h"

namespace
{
constexpr auto& voiceCounts = tembra::snapshot::VoiceSnapshot::voiceCounts;
const char* const projectOptionKeys[] = { "lockMaster", "lockQuality", "lockPolyphony", "lockMidi", "lockFx", "preserveFxTails" };

} // namespace

Tembra3ProjectOptions::Tembra3ProjectOptions(Tembra3AudioProcessor& p) : processor(p) {}

float Tembra3ProjectOptions::choiceValue(std::atomic<std::atomic<float>*>& cell, const char* id) const
{
    // Only a successful lookup is cached: an unknown ID returns 0 and is looked up again on the
    // next call. Two threads that both find the cell empty store the same pointer, so the double
    // lookup does no harm.
    auto* value = cell.load(std::memory_order_acquire);
    if (value == nullptr)
    {
        value = processor.getParameterState().getRawParameterValue(id);
        if (value == nullptr)
            return 0.0f;
        cell.store(value, std::memory_order_release);
    }
    const float v = value->load();
    return std::isfinite(v) ? v : 0.0f;
}

// A ValueTree is a handle to shared data, so writing through the returned copy changes the live
// state. It is fetched on each call, not kept, because a state load can put a different tree in
// its place.
juce::ValueTree Tembra3ProjectOptions::root() const
{
    return processor.getParameterState().state;
}

int Tembra3ProjectOptions::readInt(const juce::Identifier& key, int fallback) const
{
    const auto* v = root().getPropertyPointer(key);
    if (v == nullptr)
        return fallback;
    // Numeric properties are cast, so 2.7 reads as 2; void, object and array values give the
    // fallback.
    if (!v->isString())
        return v->isInt() || v->isInt64() || v->isDouble() || v->isBool() ? (int) *v : fallback;
    // Text from a state counts only when it is a whole, short decimal number.
    const auto text = v->toString();
    // Eleven characters leave room for "-2147483648". "--5" passes the digit test once its dashes
    // are trimmed, so the position of the last dash rejects it; a lone "-" trims to nothing, which
    // containsOnly() would accept, hence the separate empty test.
    if (text.isEmpty() || text.length() > 11 || !text.trimCharactersAtStart("-").containsOnly("0123456789")
        || text.trimCharactersAtStart("-").isEmpty() || text.lastIndexOfChar('-') > 0)
        return fallback;
    return text.getIntValue();
}

void Tembra3ProjectOptions::write(const char* key, const juce::var& value)
{
    // The null undo manager keeps option changes out of undo.
    root().setProperty(key, value, nullptr);
}

void Tembra3ProjectOptions::tellHost()
{
    processor.updateHostDisplay(juce::AudioProcessor::ChangeDetails().withNonParameterStateChanged(true));
}

int Tembra3ProjectOptions::validPolyphony(int voices) noexcept
{
    // Only exact matches count: 12 voices gives noOverride, not the nearest listed count.
    for (int v : voiceCounts)
        if (voices == v)
            return voices;
    return noOverride;
}

int Tembra3ProjectOptions::getUiSkinIndex() const { return juce::jlimit(0, 14, readInt("uiSkin", 0)); }
void Tembra3ProjectOptions::setUiSkinIndex(int skin) { write("uiSkin", juce::jlimit(0, 14, skin)); }
// The editor reads these every tick: their names are looked up in the string pool once.
int Tembra3ProjectOptions::getUiVisualQuality() const
{
    static const juce::Identifier key { "uiVisualQuality" };
    return juce::jlimit(0, 4, readInt(key, 2));
}
void Tembra3ProjectOptions::setUiVisualQuality(int quality) { write("uiVisualQuality", juce::jlimit(0, 4, quality)); }
// HOME reads the atmosphere every frame.
int Tembra3ProjectOptions::getUiVectorAtmosphere() const
{
    static const juce::Identifier key { "uiVectorAtmosphere" };
    // The mask keeps the three low bits, so a stored 12 reads as 4 and -1 as 7.
    return readInt(key, 7) & 7;
}
void Tembra3ProjectOptions::setUiVectorAtmosphere(int bits) { write("uiVectorAtmosphere", bits & 7); }
// HOME reads the surface style every frame.
int Tembra3ProjectOptions::getUiVectorSurfaceStyle() const
{
    static const juce::Identifier key { "uiVectorSurfaceStyle" };
    return readInt(key, 0) > 0 ? 1 : 0;
}
void Tembra3ProjectOptions::setUiVectorSurfaceStyle(int style) { write("uiVectorSurfaceStyle", style > 0 ? 1 : 0); }
bool Tembra3ProjectOptions::getUiLfoAnimation() const { return (bool) root().getProperty("uiLfoAnimation", true); }
bool Tembra3ProjectOptions::getUiTooltipsEnabled() const
{
    static const juce::Identifier key { "uiTooltipsEnabled" };
    return (bool) root().getProperty(key, true);
}

void Tembra3ProjectOptions::setUiLfoAnimation(bool on)
{
    write("uiLfoAnimation", on);
    tellHost();
}

void Tembra3ProjectOptions::setUiTooltipsEnabled(bool on)
{
    write("uiTooltipsEnabled", on);
    tellHost();
}

void Tembra3ProjectOptions::setEngineQualityOverride(int quality)
{
    quality = validQuality(quality);
    // Choosing the active override again neither writes the tree nor notifies the host.
    if (quality == engineQuality.load(std::memory_order_acquire))
        return;
    write("engineQualityOverride", quality);
    engineQuality.store(quality, std::memory_order_release);
    tellHost();
}

void Tembra3ProjectOptions::setSelectedEngineQuality(int quality)
{
    quality = juce::jlimit(0, 2, quality);
    // With an override active, changing the parameter would not be the choice that wins, so the
    // override itself moves; otherwise the sound's own parameter takes the choice index.
    if (getEngineQualityOverride() >= 0)
        setEngineQualityOverride(quality);
    else
        processor.setParameterActualValueOnMessageThread("qualityMode", (float) quality);
}

void Tembra3ProjectOptions::setRenderQualityOverride(int quality)
{
    quality = validQuality(quality);
    write("renderQualityOverride", quality);
    renderQuality.store(quality, std::memory_order_release);
    tellHost();
}

void Tembra3ProjectOptions::setPolyphonyOverride(int voices)
{
    voices = validPolyphony(voices);
    write("polyphonyOverride", voices);
    polyphony.store(voices, std::memory_order_release);
    tellHost();
}

void Tembra3ProjectOptions::setSelectedPolyphony(int voices)
{
    if (getPolyphonyOverride() >= 1)
    {
        setPolyphonyOverride(voices);
        return;
    }
    // "voiceLimit" takes a position in voiceCounts, not a voice count. A count outside the list
    // leaves the parameter as it is.
    for (int i = 0; i < (int) voiceCounts.size(); ++i)
        if (voiceCounts[(size_t) i] == voices)
            processor.setParameterActualValueOnMessageThread("voiceLimit", (float) i);
}

int Tembra3ProjectOptions::getEffectiveEngineQuality() const
{
    return tembra::snapshot::VoiceSnapshot::engineQuality(choiceValue(qualityCell, "qualityMode"), processor.isNonRealtime(),
                                                          getRenderQualityOverride(), getEngineQualityOverride());
}

int Tembra3ProjectOptions::getEffectivePolyphony() const
{
    return tembra::snapshot::VoiceSnapshot::voiceCount(choiceValue(voiceLimitCell, "voiceLimit"), getPolyphonyOverride());
}

bool Tembra3ProjectOptions::isProjectOptionKey(const juce::String& key)
{
    for (const auto* k : projectOptionKeys)
        if (key == k)
            return true;
    return false;
}

bool Tembra3ProjectOptions::getProjectOption(const juce::String& key) const
{
    // JUCE does not allow an Identifier made from an empty string, so "-" replaces an empty key.
    // Reading is not limited to the six option keys; a missing property gives false.
    return (bool) root().getProperty(juce::Identifier(key.isEmpty() ? juce::String("-") : key), false);
}

void Tembra3ProjectOptions::setProjectOption(const juce::String& key, bool value)
{
    if (!isProjectOptionKey(key))
        return;
    root().setProperty(juce::Identifier(key), value, nullptr);
    // This option alone has an atomic copy to keep in step; the locks are read from the tree.
    if (key == "preserveFxTails")
        preserveFxTails.store(value, std::memory_order_release);
    tellHost();
}

// Missing properties also reset their atomics, so an override from the previously loaded state
// cannot linger. A render quality of 9 becomes -1 in the atomic, while the property in the tree
// stays as loaded.
void Tembra3ProjectOptions::restoreProjectOptions()
{
    renderQuality.store(validQuality(readInt("renderQualityOverride", noOverride)), std::memory_order_release);
    polyphony.store(validPolyphony(readInt("polyphonyOverride", noOverride)), std::memory_order_release);
    preserveFxTails.store(getProjectOption("preserveFxTails"), std::memory_order_release);
    engineQuality.store(validQuality(readInt("engineQualityOverride", noOverride)), std::memory_order_release);
}
