// Light intake: a record whose filter 1/2 cutoffs and resonances or source
// levels alone moved.
//
// A host automating a cutoff or a level hands every sounding voice a new
// record each block. setParameters() derives everything again from it; with
// the rest of the record unchanged most of that derivation finds what it
// found before (the routes, the sources, the MSEGs, the exciters, the phase
// taps, the curves). The short path does only what reads the light fields or
// the voice's running state, in the same order, so the voice ends exactly as
// setParameters() leaves it. It is not taken where setParameters() changes
// state even for an unchanged record: a voice snapshot at note start, routes
// to additional destinations (their values re-derive generators and sources
// each control block until the next intake).
#include "engine/voice/Voice.h"
#include "engine/voice/VoiceLightFields.h"

#include <cstring>
#include <tuple>

namespace tembra
{
namespace
{
// The fields of the short path, all floats (no padding: compared as bytes).
struct LightFields
{
    float cutoff, cutoffB, resonance, resonanceB, osc1Level;
    std::array<float, std::tuple_size_v<decltype(SynthVoiceParameters::oscillatorBasics)>> levels;
};

LightFields lightFieldsOf(const SynthVoiceParameters& p) noexcept
{
    LightFields f {};
    f.cutoff = p.filterPair12.cutoffHz;
    f.cutoffB = p.filterPair12.cutoffHzB;
    f.resonance = p.filterPair12.resonance;
    f.resonanceB = p.filterPair12.resonanceB;
    f.osc1Level = p.oscillatorGain;
    for (std::size_t k = 0; k < f.levels.size(); ++k)
        f.levels[k] = p.oscillatorBasics[k].gain;
    return f;
}

void writeLightFields(SynthVoiceParameters& p, const LightFields& f) noexcept
{
    p.filterPair12.cutoffHz = f.cutoff;
    p.filterPair12.cutoffHzB = f.cutoffB;
    p.filterPair12.resonance = f.resonance;
    p.filterPair12.resonanceB = f.resonanceB;
    p.oscillatorGain = f.osc1Level;
    for (std::size_t k = 0; k < f.levels.size(); ++k)
        p.oscillatorBasics[k].gain = f.levels[k];
}
} // namespace

bool sameVoiceLightFields(const SynthVoiceParameters& a, const SynthVoiceParameters& b) noexcept
{
    const LightFields x = lightFieldsOf(a), y = lightFieldsOf(b);
    return std::memcmp(&x, &y, sizeof(LightFields)) == 0;
}

void copyVoiceLightFields(SynthVoiceParameters& kept, const SynthVoiceParameters& incoming) noexcept
{
    writeLightFields(kept, lightFieldsOf(incoming));
}

bool adoptVoiceLightFields(SynthVoiceParameters& kept, const SynthVoiceParameters& incoming) noexcept
{
    writeLightFields(kept, lightFieldsOf(incoming));
    return std::memcmp(static_cast<const void*>(&kept), static_cast<const void*>(&incoming), sizeof(SynthVoiceParameters))
           == 0;
}

bool Voice::sameLightFields(const SynthVoiceParameters& a, const SynthVoiceParameters& b) noexcept
{
    return sameVoiceLightFields(a, b);
}

void Voice::copyLightFields(SynthVoiceParameters& kept, const SynthVoiceParameters& incoming) noexcept
{
    copyVoiceLightFields(kept, incoming);
}

bool Voice::adoptLightFields(SynthVoiceParameters& kept, const SynthVoiceParameters& incoming) noexcept
{
    return adoptVoiceLightFields(kept, incoming);
}

void Voice::takeParameters(const SynthVoiceParameters& p, VoiceRecordStamp stamp) noexcept
{
    const LightFields held = lightFieldsOf(parameters);
    const LightFields incoming = lightFieldsOf(p);
    // The rest as the copy holds it: known from the stamps, or one comparison
    // of the whole record with the light fields made equal. (Voices whose
    // intake re-derives more always compare.)
    bool restSame = stamp.restAsPrevious && heldRestSequence != 0 && heldRestSequence + 1 == stamp.sequence
                    && lightIntakeAllowed();
    if (!restSame)
    {
        restSame = adoptLightFields(parameters, p);
        writeLightFields(parameters, held);
    }
    heldRestSequence = restSame ? stamp.sequence : 0;
    if (restSame && std::memcmp(&held, &incoming, sizeof(LightFields)) == 0)
        return; // the copy is this record already
    if (!restSame || !lightIntakeAllowed())
    {
        setParameters(p);
        return;
    }

    // setParameters() with the rest of the record unchanged, less what finds
    // what it found before: the FM banks compare equal, the filter-use flags,
    // curves, exciters, phase taps, sub bank, envelope velocities, clouds,
    // noise tone, quality and sources (but FM operators, which take theirs at
    // every intake) stay; the routes and generators would be set to what they hold.
    ++lightIntakes;
    const bool active = isActive();
    graphRefreshRequested = true;
    // The unison and tuning caches stand: their keys hold every input the
    // light fields leave alone, and they read none of the light fields.
    additionalEntryCount = -1;
    fmBankChanged = {};
    writeLightFields(parameters, incoming);
    details = voiceDetailsOf(parameters);
    refreshInstrumentSources();
    sanitiseLightFields(); // the rest of the copy is sanitised already
    updateExtraSourceRouting();
    for (const auto& source : parameters.oscillatorSources)
        if (source.engine == SourceEngine::fmOperators)
        {
            applyOscillatorSources();
            break;
        }
    retargetSmoothersAfterLightIntake();
    updateEnvelopeParameters();
    controlInputsTouched = true;
    finishIntake(active, true);
}

bool Voice::lightIntakeAllowed() const noexcept
{
    if (parameters.voiceSnapshotStart && isActive())
        return false;
    const auto& m = modulationMatrix;
    return m.additionalRouteCount == 0 && !m.hasAdditionalRoutes && !additionalHasEntries;
}
} // namespace tembra
