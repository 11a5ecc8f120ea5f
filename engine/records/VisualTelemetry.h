// What the editor shows of the running engine: the newest note's envelopes,
// the live modulation, LFO and MSEG phases, held keys, scene positions and an
// output oscilloscope. A plain value record of fixed size (no pointers),
// assembled by the engine once per block and copied by value.
#pragma once

#include "engine/modulation/AdditionalModulation.h"
#include "engine/modulation/ModulationFrame.h"

#include <array>
#include <cstdint>
#include <type_traits>

namespace tembra
{
struct VisualTelemetry
{
    struct EnvelopeState
    {
        float level = 0.0f;
        float stageProgress = 0.0f; // 0..1 within the stage
        std::int32_t stage = 0;     // ADSR::Stage
    };
    struct SamplePlayback
    {
        std::int32_t region = -1; // -1: none playing
        float position = 0.0f;    // 0..1 within the region
    };
    struct Point
    {
        float x = 0.0f, y = 0.0f;
    };

    static constexpr int scopeSize = 128;
    static constexpr int sceneValueCount = 59;

    std::int32_t activeVoiceCount = 0;
    std::int32_t note = -1;
    float velocity = 0.0f;
    float outputPeak = 0.0f;
    std::array<EnvelopeState, 8> envelopes {};
    // Neutral: every source 0 except "Note Alternate 2", which a note of
    // order 0 holds at 1.
    ModulationSources sources = [] {
        ModulationSources s {};
        s.noteAlternate2 = 1.0f;
        return s;
    }();
    ModulationFrame frame {};
    std::array<float, 8> lfoRateHz {};
    std::array<float, 8> lfoAmount {};
    std::array<float, 8> lfoPhase {};
    std::array<float, 4> msegPhase { -1.0f, -1.0f, -1.0f, -1.0f };
    AdditionalModulation voiceAdditional {};
    AdditionalModulation globalAdditional {};
    std::array<float, 8> envelopeAmounts {};
    std::array<float, 4> oscillatorPosition {};
    std::array<float, 4> oscillatorPhase {};
    std::array<SamplePlayback, 4> samplePlayback {};
    std::array<std::uint8_t, 128> heldKeyVelocity {}; // 1..127 per held key, 0 not held
    std::array<float, 8> filterDisplay { 18000.0f, 18000.0f };
    std::array<float, sceneValueCount> sceneValues {};
    std::array<float, 4> oscillatorCoarse {};
    std::array<float, 4> oscillatorFine {};
    std::array<float, 4> fxSceneValues {};
    std::array<float, 16> fxSlotSceneValues {};
    std::int32_t vectorSculptMode = 0;
    std::array<float, 16> mixerDisplay {};
    std::array<float, 4> fmBankModulation {};
    std::array<float, 2> vectorPosition { 0.5f, 0.5f };
    float sceneAmount = 0.0f;
    std::array<float, 4> sceneBankAmounts {};
    std::array<Point, 4> sceneBankPositions {};
    std::array<float, 4> sculptWeights {};
    std::array<float, scopeSize> scope {};
    std::int32_t sequence = 0; // the publication number, set by the reader; 0 nothing published
};

static_assert(std::is_trivially_copyable_v<VisualTelemetry>);
static_assert(sizeof(VisualTelemetry) % sizeof(std::uint32_t) == 0);
} // namespace tembra
