// Settings of one FX slot: its effect type, gains and mix, the rack-native
// insert stage, the records of the three character units, one algorithm
// record per expanded type (types 14..31 at index type - 14, 33..56 at
// type - 15), and the convolution response of a type-32 slot. The banks sit
// apart from the rest (FxSlotSettings) so that the banks a slot does not run
// need not be copied every block.
// Light header: part of the engine's parameter snapshot, no DSP code.
#pragma once

#include "engine/core/TableBuilds.h"
#include "engine/effects/ExpandedFxParameters.h"
#include "engine/effects/FerrixFxParameters.h"
#include "engine/effects/FxCatalogue.h"
#include "engine/effects/GlowmeltFxParameters.h"
#include "engine/effects/VortrixFxParameters.h"
#include "engine/fxrack/FixedChainFxParameters.h"

#include <array>
#include <cstdint>
#include <memory>

namespace tembra
{
class ImpulseReverb;

inline constexpr int fxSlotCount = 16;
inline constexpr int fxBankCount = 42;

// Bank index of an expanded type (14..31, 33..56), -1 for every other type.
constexpr int fxBankIndex(int type) noexcept
{
    if (type >= FxKind::space && type <= FxKind::tapField)
        return type - fxType(FxKind::space);
    if (type >= FxKind::toneFilter && type <= FxKind::vocoder)
        return type - fxType(FxKind::space) - 1; // the convolution reverb has no bank
    return -1;
}

// A slot's insert processor (its stored number); the three drives are the
// rack's built-in shaper curves.
enum class FxInsertMode : std::int32_t
{
    none = 0,
    filter = 1,
    softDrive = 2,
    tanhDrive = 3,
    hardDrive = 4,
    width = 5,
    equaliser = 6,
    allpass = 7,
    delay = 8,
};

template <>
inline constexpr bool namesStoredCodes<FxInsertMode> = true;

// Everything of a slot but the algorithm banks.
struct FxSlotSettings
{
    std::shared_ptr<ImpulseReverb> impulse; // type 32: published by the FX rack model
    std::int32_t insertMode = 0;      // FxInsertMode
    bool sineSquaredLaw = false;      // fallback mix law -1
    std::int32_t mixLaw = 0;          // fallback mix law when positive
    std::int32_t phaseStages = 0;     // 1..128; 0 means 32
    bool levelLaw = false;            // output level follows 4 level^2
    bool forceLevelLaw = false;
    bool gainOnWholeMix = false;
    bool outputDcBlock = false;       // type 28 only
    std::int32_t mixLawOverride = -1; // used when 0 or more
    float filterOutputScale = 1.0f;
    std::int32_t eqBand1Type = 0, eqBand2Type = 0;
    std::int32_t eqPlacement = 0;     // drive modes: 1 tone before, 2 after the shaper
    std::int32_t shape = 0;           // DriveShape (drive modes): 0 built-in, 1..16 curve family
    std::int32_t filterModel = 0;
    std::int32_t filterMode = 0;
    bool filterSlope24 = false;
    float cutoffHz = 1000.0f;
    float resonance = 0.1f;
    float driveDb = 0.0f;
    float toneTrack = 0.0f;
    float amount = 0.0f;
    float widthGainDb = 0.0f;
    float width = 1.0f;
    float level = 0.5f;
    FxType type = 0;
    bool enabled = true;
    float inputDb = 0.0f;
    float outputDb = 0.0f;
    float mix = 1.0f;

    DistortionFxParameters distortion;
    ChorusFxParameters chorus;
    PhaserFxParameters phaser;
    DimensionFxParameters dimension;
    FlangerFxParameters flanger;
    EqFxParameters eq;
    CompressorFxParameters compressor;
    LimiterFxParameters limiter;
    DelayFxParameters delay;
    ReverbFxParameters reverb;

    VortrixFxParameters vortrix;
    FerrixFxParameters ferrix;
    GlowmeltFxParameters glowmelt;
};

struct FxSlotParameters : FxSlotSettings
{
    std::array<ExpandedFxParameters, fxBankCount> banks = initialBanks();

    // The default bank of every expanded type, built once (thread-safe).
    static const std::array<ExpandedFxParameters, fxBankCount>& initialBanks()
    {
        static const std::array<ExpandedFxParameters, fxBankCount> table = [] {
            countTableBuild();
            std::array<ExpandedFxParameters, fxBankCount> t {};
            for (int type = firstExpandedFxType; type <= lastExpandedFxType; ++type)
                if (const int i = fxBankIndex(type); i >= 0)
                    t[static_cast<std::size_t>(i)] = expandedFxDefaults(type);
            return t;
        }();
        return table;
    }

    ExpandedFxParameters& bank(int fxType) noexcept { return banks[bankSlot(fxType)]; }
    const ExpandedFxParameters& bank(int fxType) const noexcept { return banks[bankSlot(fxType)]; }
    ExpandedFxParameters& bank(FxKind kind) noexcept { return bank(fxType(kind)); }
    const ExpandedFxParameters& bank(FxKind kind) const noexcept { return bank(fxType(kind)); }

    // Bank of an expanded type; any other number reads bank 0.
    static std::size_t bankSlot(int fxType) noexcept
    {
        const int index = fxBankIndex(fxType);
        return static_cast<std::size_t>(index < 0 ? 0 : index);
    }

    // The banks a slot of this type is run from: its own and the EQ bank of
    // the EQ insert stage. Nothing that runs a slot reads any other bank.
    static constexpr int eqInsertBankType = 26;

    // [any] Copies the settings and the banks in use; the other banks keep
    // what they held (a fraction of a full copy, for the per-block intake).
    void copyInUse(const FxSlotParameters& from) noexcept
    {
        static_cast<FxSlotSettings&>(*this) = from;
        banks[bankSlot(from.type)] = from.bank(from.type);
        banks[bankSlot(eqInsertBankType)] = from.bank(eqInsertBankType);
    }
};
} // namespace tembra
