// The response picture of the FX performance panel: a small animated drawing
// of what the selected slot's effect does (transfer, echoes, voices, grains,
// image, taps, dynamics, filter response ...), drawn from the slot's current
// values and the panel's light.
//
// paintFxResponse reads everything it needs through the caller's reader once,
// into a value record (FxResponseState), then paints from that record alone:
// a non-finite value reads as 0, so no NaN reaches a path. Message thread.
#pragma once

#include "engine/effects/FxCatalogue.h"
#include "ui/fx/pictures/FxLightPainting.h"

#include <array>

namespace tembra::ui
{
// Named values some views read besides the catalogue controls (parameter
// suffixes after "fxSlot" + N). Each is read once, only for the types that use it.
struct FxResponseNamedValues
{
    float echoVariant = 0.0f, echoRegen = 0.0f, echoRise = 0.0f;
    float shimmerGate = 0.0f, shimmerTails = 0.0f, shimmerCascade = 0.0f;
    float glowmeltHeat = 0.0f, glowmeltPressure = 0.0f;
    float ferrixMetal = 0.0f, ferrixRaw = 0.0f;
    float mathFold = 0.0f, driveCircuit = 0.0f, driveAmount = 0.0f, driveCompensate = 0.0f;
    float pitchReverseB = 0.0f;
    float tapSync = 0.0f, tapDivision = 0.0f;
    float vortrixTwist = 0.0f, vortrixCoupling = 0.0f;
};

struct FxResponseNamedField
{
    const char* name;
    float FxResponseNamedValues::*value;
};

// The named fields type `type` reads (an empty list for most types).
std::pair<const FxResponseNamedField*, int> fxResponseNamedFields(int type) noexcept;

// Everything one paint draws from, copied by value.
struct FxResponseState
{
    int type = 0;
    int mode = 0; // clamped to the catalogue's modes; Character Delay's variant applied
    std::array<float, maxFxMainControls> controls {}; // P1..Pn at index 0..n-1
    FxResponseNamedValues named;
    FxResponseLight light;
    double tempo = 120.0;
};

// The mode a type shows for a raw mode value and, for Character Delay, the
// variant value ("EchoVariant": 1 Clean Echo, 2 or more Diffuse Taps).
int fxResponseMode(int type, float rawMode, float echoVariant) noexcept;

// Reads the state through `read` (a callable taking a juce::String suffix and
// returning a float): the mode, the catalogue controls and the named fields.
template <typename Reader>
FxResponseState readFxResponseState(int type, Reader&& read, const FxResponseLight& light, double tempo)
{
    const auto value = [&read](const juce::String& name) { return fxpicture::finiteOr0(static_cast<float>(read(name))); };
    FxResponseState state;
    state.type = type;
    state.light = light;
    state.tempo = std::isfinite(tempo) ? tempo : 0.0;
    const auto fields = fxResponseNamedFields(type);
    for (int i = 0; i < fields.second; ++i)
        state.named.*(fields.first[i].value) = value(fields.first[i].name);
    if (type >= firstExpandedFxType && type <= lastExpandedFxType)
    {
        const auto& entry = expandedFxSpec(type);
        const juce::String id(entry.id);
        for (int k = 0; k < std::min(entry.controlCount, maxFxMainControls); ++k)
            state.controls[static_cast<std::size_t>(k)] = value(id + "P" + juce::String(k + 1));
        state.mode = fxResponseMode(type, value(id + "Mode"), state.named.echoVariant);
    }
    return state;
}

// The texts a picture drew (untranslated): its title, footer and the mode's
// name; all empty when nothing was drawn.
struct FxResponseTexts
{
    juce::String title, footer, modeName;
};

// Paints the picture of a state into the area; draws nothing at all (texts
// included) when the plot is under 1 unit wide or high (an area narrower
// than 33 or lower than 63). Leaves the graphics state as it found it.
FxResponseTexts paintFxResponseState(juce::Graphics& g, juce::Rectangle<float> area, const Tembra3Palette& palette,
                          const FxResponseState& state);

// The response picture of the selected slot; `read` returns the current value
// of the slot's parameter "fxSlot" + N + name; the tempo (beats per minute)
// counts only for the Tap Field and only above 0.
template <typename Reader>
void paintFxResponse(juce::Graphics& g, juce::Rectangle<float> area, const Tembra3Palette& palette, int type,
                     Reader&& read, const FxResponseLight& light, double tempo)
{
    (void) paintFxResponseState(g, area, palette, readFxResponseState(type, read, light, tempo));
}

// The value a picture sees for `name` of a slot of `type`. A Compressor
// Extended running its peak circuit ("PeakCircuitV44" stored at 0.5 or more)
// shows the peak circuit's controls: "CompV2Mode" reads 0, "CompV2P7" 20 Hz,
// "CompV2P" + n the circuit's "PeakP" + n + "V44", with the automatic make-up
// ("PeakP7V44" on) added to the make-up (n = 6). Everything else reads
// displayRead(name). storedRead and displayRead take a juce::String.
template <typename StoredRead, typename DisplayRead>
float fxResponseRead(int type, const juce::String& name, StoredRead&& storedRead, DisplayRead&& displayRead)
{
    if (type == fxType(FxKind::compressorV2) && storedRead(juce::String("PeakCircuitV44")) >= 0.5f)
    {
        if (name == "CompV2Mode")
            return 0.0f;
        if (name.startsWith("CompV2P") && name.substring(7).containsOnly("0123456789") && name.length() > 7)
        {
            const int n = name.substring(7).getIntValue();
            if (n == 7)
                return 20.0f;
            float result = displayRead("PeakP" + juce::String(n) + "V44");
            if (n == 6 && displayRead(juce::String("PeakP7V44")) >= 0.5f)
            {
                const float threshold = displayRead(juce::String("PeakP1V44"));
                const float ratio = std::max(displayRead(juce::String("PeakP2V44")), 1.0f);
                result -= 0.70710677f * threshold * (1.0f - 1.0f / ratio);
            }
            return result;
        }
    }
    return displayRead(name);
}
} // namespace tembra::ui
