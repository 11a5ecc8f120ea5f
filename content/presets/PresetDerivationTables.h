// What the preset code derives for a loaded sound, as pure data and pure
// functions: the Mod Wheel gestures of particular presets, the eight macro
// proposals, and the almanac voicing (an extra oscillator core and two or
// three core effects) of the "Zorovav Udevuda" bank. The tables are generated
// (tools/preset-derivation-tables); the functions never fail. [any thread]
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace tembra::preset
{
// Mod Wheel shape of one preset: lane 2's first value, whether the wheel
// closes the filter, and the depth of the amp route.
struct Gesture
{
    float laneValue = 38.0f;
    bool cutoffReversal = false;
    float ampDepth = -72.0f;
};

struct GestureRow
{
    const char* presetId;
    Gesture gesture;
};

inline constexpr std::size_t gestureRowCount = 11;
extern const std::array<GestureRow, gestureRowCount> gestureTable;

// The gesture of a preset ID; an ID not exactly 41 characters long or not in
// the table gives the default gesture (38, false, -72).
Gesture catalogGesture(std::string_view presetId) noexcept;

// One macro proposal as stored: the name and amount take their other value
// when the sound meets the condition.
struct MacroProposalRow
{
    enum class Condition
    {
        never,
        bass,
        padLike,
        brightCutoff // "filterCutoffHz" above 2200 Hz
    };
    static constexpr int panOfLoudest = -1; // the pan destination of the loudest oscillator

    const char* name;
    const char* otherName;
    Condition nameWhen;
    int destination;
    float amount;
    float otherAmount;
    Condition amountWhen;
};

inline constexpr std::size_t macroProposalCount = 8;
extern const std::array<MacroProposalRow, macroProposalCount> macroProposalTable;
} // namespace tembra::preset

namespace tembra::preset::almanac
{
inline constexpr const char* bankName = "Zorovav Udevuda";

inline constexpr int coreCount = 6;         // 0, 1, 5 wave circuit; 2, 3, 4 partial structure
inline constexpr int effectRecipeCount = 13; // effect codes 0..12

struct Family
{
    const char* category; // matched exactly, letter case included
    std::array<int, 2> core, firstEffect, secondEffect;
};

inline constexpr std::size_t familyCount = 20;
extern const std::array<Family, familyCount> families;

// A control value perAmount · amount + offset.
struct AmountLine
{
    float perAmount;
    float offset;
    float at(float amount) const noexcept { return perAmount * amount + offset; }
};

struct EffectRecipe
{
    int type;    // core FX type
    int variant; // mode of that type
    float mix;   // slot mix 0..100
    std::array<AmountLine, 4> controls; // the first four controls in their own units
    bool allDefaults;                   // every control at its default instead
};

extern const std::array<EffectRecipe, effectRecipeCount> effectRecipes;

// Programs whose preset ID ends in `idEnding` get a third effect in slot 9.
struct ThirdEffect
{
    const char* idEnding;
    int effect;
    bool octaveLayer; // and an octave layer on oscillator 4
};

inline constexpr std::size_t thirdEffectCount = 4;
extern const std::array<ThirdEffect, thirdEffectCount> thirdEffects;

// The browser's words for each core's layer.
extern const std::array<const char*, coreCount> layerTexts;

struct Voicing
{
    int core = 0;
    int firstEffect = 0;
    int secondEffect = 0;
    float amount = 0.0f;    // 0..1
    unsigned variant = 0;   // 0..3
    bool valid = false;
};

// Seed bit 0 picks the core, bit 1 the first effect, bit 2 the second effect;
// bits 4-5 are the variant and bits 8-15 the amount (/ 255). A category
// without a family row gives an invalid voicing.
Voicing voicing(std::string_view category, unsigned int seed) noexcept;

// The third effect a program ID asks for; effect -1 when it asks for none.
ThirdEffect thirdEffectFor(std::string_view presetId) noexcept;

// The browser description of a program of the bank: the layer text and the
// two inserts; empty for an invalid voicing.
std::string description(std::string_view category, unsigned int seed);
} // namespace tembra::preset::almanac
