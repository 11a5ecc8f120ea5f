// The 64 modulation routes as the editor reads and writes them. A route is a
// group of host parameters "mod" + N + field (N = 1..64); its source, via,
// destination and FX destination codes are each spread over a base parameter
// and extension parameters, exactly one of which carries the code. The
// editor keeps no copy of a route: every panel reads through the readers
// below and writes through one ModulationRouteEdit per user action.
//
// Readers take raw (unnormalised) values; a missing parameter, and a value
// that is not finite, counts as absent (the next parameter decides, a base
// parameter reads 0). [message]
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <functional>
#include <optional>
#include <vector>

namespace tembra::ui
{
constexpr int modulationRouteCount = 64;

// The codes a route can hold.
constexpr int highestRouteSource = 48;
constexpr int highestSynthTarget = 2026;
constexpr int highestFxTarget = 496;

// The twenty route fields whose raw values describe what a route connects,
// in the order the range display caches them.
extern const std::array<const char*, 20> modulationRouteFields;

// "mod1" .. "mod64" for route index 0..63; empty for any other index.
juce::String modulationRoutePrefix(int route);

// Source (via = false) or via code 0..48 of the route with that ID prefix.
int readRouteSource(const juce::AudioProcessorValueTreeState& state, const juce::String& prefix, bool via);
// Synth destination code 0..2026.
int readSynthTarget(const juce::AudioProcessorValueTreeState& state, const juce::String& prefix);
// FX destination code 0..496.
int readFxTarget(const juce::AudioProcessorValueTreeState& state, const juce::String& prefix);

// One batch of route parameter writes. Each touched parameter gets one change
// gesture: begun at its first real change, ended when the edit closes, after
// the new values were flushed into the state tree. Values a parameter already
// holds are skipped (no gesture, no host notification).
class ModulationRouteEdit
{
public:
    explicit ModulationRouteEdit(juce::AudioProcessorValueTreeState& state);
    ~ModulationRouteEdit();

    // Writes one field as an unnormalised value, snapped to the parameter's
    // range. An ID ending in "Destination" or "FxTarget" writes its whole
    // group. A missing parameter or a value that is not finite writes nothing.
    void set(const juce::String& id, float value);

private:
    juce::AudioProcessorValueTreeState& state;
    std::vector<juce::RangedAudioParameter*> touched;

    JUCE_DECLARE_NON_COPYABLE(ModulationRouteEdit)
};

// Raw values of one route's fields, in modulationRouteFields order; empty
// where the parameter is missing or its value is not finite. The decoders
// read a route from them as the readers above read it from the state.
using RouteFieldValues = std::array<std::optional<float>, 20>;
int decodeRouteSource(const RouteFieldValues& values, bool via);
int decodeSynthTarget(const RouteFieldValues& values);
int decodeFxTarget(const RouteFieldValues& values);

// Writes a whole source (via = false) or via group; a code for LFO 5 to 8
// also switches that LFO on.
void writeRouteSource(ModulationRouteEdit& edit, const juce::String& prefix, int code, bool via);

// Starts one undo step named `undoName`: flushes pending parameter values into
// the state, then begins the transaction. Edits made after it join that step.
void beginModulationUndoStep(juce::AudioProcessorValueTreeState& state, const juce::String& undoName);

// One editing action on route `route` (0..63) as one undo step named
// `undoName`: flushes the state, begins the transaction, then lets `write`
// fill one edit with the route's prefix. Any other route index is refused:
// nothing is written, no transaction begins, and the result is false.
bool editModulationRoute(juce::AudioProcessorValueTreeState& state, int route, const juce::String& undoName,
                         const std::function<void(ModulationRouteEdit&, const juce::String& prefix)>& write);
} // namespace tembra::ui
