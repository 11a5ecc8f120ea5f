/*
 * Translates between the single codes the editor works with and the group of host parameters each
 * code is spread over. Reading has two layers: the read functions fetch the needed fields from the
 * state, and the decoders turn such a set into a code, so a caller with its own cached values gets
 * the same answer. Writing goes through a ModulationRouteEdit, which sets the field that carries
 * the code and zeroes its siblings. editModulationRoute wraps one such edit in an undo step, and
 * the edit's destructor closes the gestures.
 */
#include "ui/modulation/ModulationRouteEncoding.h"

#include <cmath>
#include <optional>

namespace tembra::ui
{
// The order is a contract: the index enums and the decoders address these by position. From
// SourceV6 on, each via field must directly follow its source field, because the decoder reaches
// it by adding 1.
const std::array<const char*, 20> modulationRouteFields {
    "Enabled",         "Source",          "Destination",         "FxTarget",         "Amount",
    "Polarity",        "Via",             "SynthTargetCode",     "FxTargetCode",     "FxTargetWide",
    "SynthTargetWide", "SynthTargetV2",   "SourceV6",            "ViaV6",            "SourceV47",
    "ViaV47",          "SourceNoteEventV151", "ViaNoteEventV151", "SourceLorenzZV167", "ViaLorenzZV167"
};

namespace
{
// The raw value, or nothing when the parameter is missing or its value is
// not finite (a NaN or infinity must never reach an integer conversion).
std::optional<float> rawValue(const juce::AudioProcessorValueTreeState& state, const juce::String& id)
{
    const auto* value = state.getRawParameterValue(id);
    if (value == nullptr)
        return std::nullopt;
    // Loaded once into a local, so the finite test and the returned value cannot come from two
    // different writes.
    const float v = value->load(std::memory_order_relaxed);
    if (!std::isfinite(v))
        return std::nullopt;
    return v;
}

// Truncates a finite value into lowest..highest.
int truncateInto(float v, int lowest, int highest)
{
    // The limit is applied before the conversion, since turning an out-of-range float into an int
    // is undefined. Fractions drop toward zero, so 12.9 gives 12.
    return static_cast<int>(std::trunc(juce::jlimit(static_cast<float>(lowest), static_cast<float>(highest), v)));
}

// Rounds half away from zero a finite value already known to lie in a small range.
int roundAway(float v)
{
    return static_cast<int>(std::round(v));
}
} // namespace

juce::String modulationRoutePrefix(int route)
{
    if (route < 0 || route >= modulationRouteCount)
        return {};
    return "mod" + juce::String(route + 1);
}

namespace
{
enum Field
{
    enabled = 0, source = 1, destination = 2, fxTarget = 3, via = 6, synthTargetCode = 7, fxTargetCode = 8,
    fxTargetWide = 9, synthTargetWide = 10, synthTargetV2 = 11, sourceV6 = 12, sourceV47 = 14,
    sourceNoteEvent = 16, sourceLorenzZ = 18
};

// Reads the listed fields of one route from the state.
RouteFieldValues readFields(const juce::AudioProcessorValueTreeState& state, const juce::String& prefix,
                            std::initializer_list<int> fields)
{
    // Fields not listed stay empty and count as absent, so the list has to name every field the
    // matching decoder looks at.
    RouteFieldValues values;
    for (const int f : fields)
        values[static_cast<std::size_t>(f)] = rawValue(state, prefix + modulationRouteFields[static_cast<std::size_t>(f)]);
    return values;
}

const std::optional<float>& field(const RouteFieldValues& values, int f)
{
    return values[static_cast<std::size_t>(f)];
}
} // namespace

int decodeRouteSource(const RouteFieldValues& values, bool isVia)
{
    // Newest extension first: {field, largest stored value, code offset}; a
    // via field sits one after its source field.
    struct Extension
    {
        int field;
        int entries;
        int offset;
    };
    static constexpr Extension extensions[] = { { sourceLorenzZ, 2, 46 },
                                                { sourceNoteEvent, 3, 43 },
                                                { sourceV47, 6, 37 },
                                                { sourceV6, 4, 33 } };
    const int shift = isVia ? 1 : 0;
    // The first extension holding at least 1 wins and the base is not consulted. SourceV47 = 3
    // gives 3 + 37 = 40. The offsets make the ranges join without gaps: 34..37, 38..43, 44..46 and
    // 47..48.
    for (const auto& extension : extensions)
        if (const auto& v = field(values, extension.field + shift); v && *v >= 1.0f)
            return truncateInto(*v, 1, extension.entries) + extension.offset;
    const auto& base = field(values, isVia ? via : source);
    return base ? truncateInto(*base, 0, 33) : 0;
}

int decodeSynthTarget(const RouteFieldValues& values)
{
    // The coarse range test comes first so that rounding to int is well defined. A value that
    // rounds above the highest target does not end the search; the older fields still get their
    // turn.
    if (const auto& v = field(values, synthTargetV2); v && *v >= 1.0f && *v <= 65535.0f)
        if (const int code = roundAway(*v); code >= 1 && code <= highestSynthTarget)
            return code;
    if (const auto& v = field(values, synthTargetWide); v && *v >= 1.0f && *v < 81.0f)
        return roundAway(*v);
    // Stored 1..3 stand for targets 45..47, just above the 0..44 that the base field can hold.
    if (const auto& v = field(values, synthTargetCode); v && *v >= 1.0f && *v <= 3.0f)
        return roundAway(*v) + 44;
    const auto& base = field(values, destination);
    return base ? truncateInto(*base, 0, 44) : 0;
}

int decodeFxTarget(const RouteFieldValues& values)
{
    // Wide and code hold the destination + 1.
    if (const auto& wide = field(values, fxTargetWide); wide && *wide > 0.0f)
    {
        // A value that is too large is pulled down to the highest target, 496. A tiny one such as
        // 0.3 rounds to 0 and means no target; the older fields are not tried.
        const int stored = roundAway(std::min(*wide, static_cast<float>(highestFxTarget + 1)));
        return stored <= 0 ? 0 : stored - 1;
    }
    std::optional<int> candidate;
    // Here an excessive value is not pulled into range. The limits lie one step outside the valid
    // codes on purpose, so the test below sees it and returns 0: a stored 600 is cut to 498,
    // becomes 497 and is rejected.
    if (const auto& code = field(values, fxTargetCode); code && *code > 0.0f)
        candidate = roundAway(std::min(*code, static_cast<float>(highestFxTarget + 2))) - 1;
    else if (const auto& base = field(values, fxTarget))
        candidate = truncateInto(*base, -1, highestFxTarget + 1);
    if (!candidate || *candidate < 0 || *candidate > highestFxTarget)
        return 0;
    return *candidate;
}

int readRouteSource(const juce::AudioProcessorValueTreeState& state, const juce::String& prefix, bool isVia)
{
    const int shift = isVia ? 1 : 0;
    return decodeRouteSource(readFields(state, prefix, { isVia ? via : source, sourceV6 + shift, sourceV47 + shift,
                                                         sourceNoteEvent + shift, sourceLorenzZ + shift }),
                             isVia);
}

int readSynthTarget(const juce::AudioProcessorValueTreeState& state, const juce::String& prefix)
{
    return decodeSynthTarget(readFields(state, prefix, { synthTargetV2, synthTargetWide, synthTargetCode, destination }));
}

int readFxTarget(const juce::AudioProcessorValueTreeState& state, const juce::String& prefix)
{
    return decodeFxTarget(readFields(state, prefix, { fxTargetWide, fxTargetCode, fxTarget }));
}

ModulationRouteEdit::ModulationRouteEdit(juce::AudioProcessorValueTreeState& s) : state(s)
{
}

// Runs the closing half of the batch, so parameters stay in an open gesture for as long as the
// edit object lives. Keep its scope to one user action.
ModulationRouteEdit::~ModulationRouteEdit()
{
    // The state tree holds the new values before any gesture ends.
    state.copyState();
    for (auto* parameter : touched)
        parameter->endChangeGesture();
}

void ModulationRouteEdit::set(const juce::String& id, float x)
{
    // Tested before the group is split, so a bad value leaves the sibling fields alone as well.
    if (!std::isfinite(x))
        return;
    float own = x;
    if (id.endsWith("Destination"))
    {
        // The suffix has 11 letters, so "mod3Destination" leaves "mod3". Target 46 writes 2 to
        // SynthTargetCode and 0 to the other three. The zeros are needed because the decoder
        // prefers the extensions, and a stale one would hide the new code. The nested calls end in
        // other suffixes and so do not split again.
        const auto prefix = id.dropLastCharacters(11);
        set(prefix + "SynthTargetV2", x >= 81.0f ? x : 0.0f);
        set(prefix + "SynthTargetWide", x >= 48.0f && x < 81.0f ? x : 0.0f);
        set(prefix + "SynthTargetCode", x >= 45.0f && x < 48.0f ? x - 44.0f : 0.0f);
        own = x < 45.0f ? x : 0.0f;
    }
    else if (id.endsWith("FxTarget"))
    {
        set(id + "Wide", x >= 241.0f ? x + 1.0f : 0.0f);
        set(id + "Code", x >= 25.0f && x < 241.0f ? x + 1.0f : 0.0f);
        // FX extensions store the code plus 1: target 300 puts 301 in the wide field, 30 puts 31
        // in the code field, and 12 stays in the base.
        own = x < 25.0f ? x : 0.0f;
    }

    auto* parameter = state.getParameter(id);
    if (parameter == nullptr)
        return;
    const float normalised = parameter->convertTo0to1(own);
    // Compared after conversion, so a request that snaps to the value already held counts as no
    // change.
    if (parameter->getValue() == normalised)
        return;
    // Looked up first because a second write to the same parameter must not begin a second
    // gesture; the destructor ends just one per entry.
    if (std::find(touched.begin(), touched.end(), parameter) == touched.end())
    {
        touched.push_back(parameter);
        parameter->beginChangeGesture();
    }
    parameter->setValueNotifyingHost(normalised);
}

// All five fields are written each time, with 0 in those that do not carry the code, since a
// leftover extension would outrank the base on reading. Code 40 puts 3 in the V47 field; code 36
// puts 3 in the V6 field and also enables LFO 36 - 29 = 7.
void writeRouteSource(ModulationRouteEdit& edit, const juce::String& prefix, int code, bool via)
{
    const juce::String field = prefix + (via ? "Via" : "Source");
    const auto in = [code](int first, int last) { return code >= first && code <= last; };
    edit.set(field, code < 34 ? static_cast<float>(code) : 0.0f);
    edit.set(field + "V6", in(34, 37) ? static_cast<float>(code - 33) : 0.0f);
    edit.set(field + "V47", in(38, 43) ? static_cast<float>(code - 37) : 0.0f);
    edit.set(field + "NoteEventV151", in(44, 46) ? static_cast<float>(code - 43) : 0.0f);
    edit.set(field + "LorenzZV167", code >= 47 ? static_cast<float>(code - 46) : 0.0f);
    // Routing LFO 5 to 8 switches that LFO on.
    if (in(34, 37))
        edit.set("lfo" + juce::String(code - 29) + "EnabledV6", 1.0f);
}

void beginModulationUndoStep(juce::AudioProcessorValueTreeState& state, const juce::String& undoName)
{
    // Pending parameter values go into the tree first, so the step holds only this action.
    state.copyState();
    // A state built without an undo manager still gets its values flushed; there is simply no
    // transaction to begin.
    if (state.undoManager != nullptr)
        state.undoManager->beginNewTransaction(undoName);
}

bool editModulationRoute(juce::AudioProcessorValueTreeState& state, int route, const juce::String& undoName,
                         const std::function<void(ModulationRouteEdit&, const juce::String& prefix)>& write)
{
    const auto prefix = modulationRoutePrefix(route);
    // Checked before anything else happens, so a refused index leaves no empty undo step behind.
    if (prefix.isEmpty())
        return false;
    beginModulationUndoStep(state, undoName);
    // Created after the transaction begins and destroyed on return, so the flush in its destructor
    // puts the new values into this step.
    ModulationRouteEdit edit(state);
    write(edit, prefix);
    return true;
}
} // namespace tembra::ui
