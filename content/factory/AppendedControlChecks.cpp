// The 60 growth steps of the layout after the collection's 8,270 parameters.
// Individual controls are checked by ID, class, position, range, choices and
// default; the large runs are checked as blocks, by one SHA-256 over their
// descriptor lines against the digests the content tool wrote from the layout.
#include "content/factory/AppendedControlChecks.h"
#include "plugin/parameterstate/SharedShapeParameters.h"

#include "content/factory/CollectionBindingBlocks.h"
#include "content/factory/CollectionTables.h"
#include "content/presets/Sha256Blocks.h"
#include "engine/effects/FxCatalogue.h"
#include "plugin/parameters/AppendedControlTables.h"
#include "plugin/processor/ParameterIdIndex.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <initializer_list>

namespace tembra::factoryCollection
{
// Entry s is the total parameter count once step s + 1 is in place, so it is also the position
// where the next step begins. The first is 8302 = 8270 + 16 slots x 2 controls, and step 2 starts
// at 8302. The sizes must stay ascending, because runAppendedControlChecks stops at the first one
// above the live count, and entry s must stay paired with entry s of steps().
const std::array<int, 60> knownLayoutSizes { 8302,  10481, 10483, 10484, 10500, 10505, 10506, 10507, 10508, 10512,
                                             10513, 10517, 10597, 10599, 10601, 17804, 17807, 17808, 17809, 17811,
                                             21271, 22264, 22265, 22266, 22268, 22269, 22561, 22592, 23039, 23055,
                                             23059, 23075, 23079, 23080, 23088, 23320, 23356, 23368, 23376, 23380,
                                             23396, 23400, 23416, 23544, 23568, 23576, 23588, 23596, 23600, 23616,
                                             23624, 23636, 23639, 23643, 23647, 23651, 23652, 23656, 23660, 23661 };

// Matches exact totals only: 10481 and 10483 are accepted, while 10482, a count in the middle of
// step 3, is not.
bool isKnownLayoutSize(int count) noexcept
{
    return std::find(knownLayoutSizes.begin(), knownLayoutSizes.end(), count) != knownLayoutSizes.end();
}

namespace
{
using Context = AppendedCheckContext;

// Expected parameter type. `any` skips the type test and is what steppedRange leaves in place.
enum class Kind
{
    any,
    floating,
    choice,
    boolean,
};

// How much of the range is compared. The two shorter forms ignore the skew, and startEnd ignores
// the interval as well.
enum class RangeTest
{
    none,
    full,             // start, end, interval, skew and no symmetric skew
    startEnd,
    startEndInterval,
};

// The normalised form is an exact float comparison on the 0 to 1 scale. The plain form converts
// the default to the parameter's own units first and allows a tolerance there.
enum class DefaultTest
{
    normalised, // getDefaultValue() is exactly `value`
    plain,      // the plain default is within `tolerance` of `value`
};

// What one parameter must look like. Left untouched, it accepts any type, range and choices but
// still demands a normalised default of exactly 0, so the default is tested for every requirement.
struct Requirement
{
    Kind kind = Kind::any;
    RangeTest range = RangeTest::none;
    float start = 0.0f, end = 1.0f, interval = 0.0f, skew = 1.0f;
    std::vector<const char*> choices; // checked when not empty
    DefaultTest defaultTest = DefaultTest::normalised;
    float defaultValue = 0.0f;
    float tolerance = 0.0f;
};

// The message of each kind of failure; most steps use two.
struct Messages
{
    // identity is reported when the ID is missing or sits at another position, kind for a wrong
    // type, range for a wrong range or choice list, and fallback for a wrong default.
    juce::String identity, kind, range, fallback;
    Messages(const juce::String& one) : identity(one), kind(one), range(one), fallback(one) {}
    // Lets a string literal be passed straight to checkOne and checkRun. Without it, the literal
    // would need two user-defined conversions, first to juce::String and then to Messages, and C++
    // applies only one implicitly.
    Messages(const char* one) : Messages(juce::String(one)) {}
    // With two texts, the first also serves a wrong type and the second covers both range and
    // default.
    Messages(const juce::String& id, const juce::String& value) : identity(id), kind(id), range(value), fallback(value) {}
    Messages(const char* id, const char* value) : Messages(juce::String(id), juce::String(value)) {}
};

// Leaves the type unchecked and the default at normalised 0, which is the start of the range.
// steppedRange(-1, 127, 1) therefore demands a default of -1 unless the caller changes defaultTest
// or defaultValue.
Requirement steppedRange(float start, float end, float interval, float skew = 1.0f)
{
    Requirement r;
    r.range = RangeTest::full;
    r.start = start;
    r.end = end;
    r.interval = interval;
    r.skew = skew;
    return r;
}

// `about` is in the parameter's own units, because the default test is set to plain. Interval and
// skew stay unchecked unless the caller raises `range` afterwards.
Requirement startEnd(Kind kind, float start, float end, float about, float tolerance)
{
    Requirement r;
    r.kind = kind;
    r.range = RangeTest::startEnd;
    r.start = start;
    r.end = end;
    r.defaultTest = DefaultTest::plain;
    r.defaultValue = about;
    r.tolerance = tolerance;
    return r;
}

// The default is given normalised, as index / (count - 1): with six choices, 0.2 stands for the
// second one. The numeric range is not compared, since the number and order of the texts are.
Requirement choiceOf(std::initializer_list<const char*> names, float normalisedDefault = 0.0f)
{
    Requirement r;
    r.kind = Kind::choice;
    r.choices = names;
    r.defaultValue = normalisedDefault;
    return r;
}

// Always returns false, so a check can store its message and leave in a single return statement.
bool fail(Context& c, const juce::String& message)
{
    c.error = message;
    return false;
}

// The switch names each enumerator; the return after it rejects a value outside the enumeration.
bool kindMatches(juce::RangedAudioParameter* p, Kind kind)
{
    switch (kind)
    {
        case Kind::any: return true;
        case Kind::floating: return tembra::parameterTypeOf(p) == tembra::ParameterType::floating;
        case Kind::choice: return tembra::parameterTypeOf(p) == tembra::ParameterType::choice;
        case Kind::boolean: return tembra::parameterTypeOf(p) == tembra::ParameterType::boolean;
    }
    return false;
}

// Bounds, interval and skew are compared with ==, so an expected value has to be the very same
// float as the live one; a nearly equal number fails.
bool rangeMatches(const juce::RangedAudioParameter& p, const Requirement& r)
{
    const auto& range = p.getNormalisableRange();
    switch (r.range)
    {
        case RangeTest::none: return true;
        case RangeTest::full:
            return range.start == r.start && range.end == r.end && range.interval == r.interval && range.skew == r.skew
                   && !range.symmetricSkew;
        case RangeTest::startEnd: return range.start == r.start && range.end == r.end;
        case RangeTest::startEndInterval: return range.start == r.start && range.end == r.end && range.interval == r.interval;
    }
    return false;
}

// An empty list means that no choices were asked for. Otherwise count, wording and order must all
// agree, since a stored choice value depends on the index and the number of entries.
bool choicesMatch(juce::RangedAudioParameter* p, const std::vector<const char*>& names)
{
    if (names.empty())
        return true;
    const auto* choices = tembra::choiceTextsOf(p);
    // Comparing the counts first catches a choice appended at the end, which the loop over the
    // expected names would not notice.
    if (choices == nullptr || choices->size() != static_cast<int>(names.size()))
        return false;
    for (size_t k = 0; k < names.size(); ++k)
        if ((*choices)[static_cast<int>(k)] != juce::String(names[k]))
            return false;
    return true;
}

bool defaultMatches(const juce::RangedAudioParameter& p, const Requirement& r)
{
    if (r.defaultTest == DefaultTest::normalised)
        return p.getDefaultValue() == r.defaultValue;
    // A default such as 1500 in a range of 100 to 6000 is about 0.2373 when normalised and may not
    // come back exactly, hence the tolerance.
    return std::abs(p.convertFrom0to1(p.getDefaultValue()) - r.defaultValue) <= r.tolerance;
}

// The live parameter of `id` when it is of the kind and the very object at
// `position`; null otherwise.
juce::RangedAudioParameter* atPosition(Context& c, const juce::String& id, int position)
{
    // The bounds are tested before the list is indexed. Comparing pointers instead of names
    // catches a parameter that still exists under its ID but has moved to another position.
    auto* p = tembra::findParameter(c.tree, id);
    if (p == nullptr || position < 0 || position >= c.list.size() || c.list[position] != p)
        return nullptr;
    return p;
}

// Tests run from identity through type, range and choices to the default, and the first failure
// decides the message. Identity has to come first because the later tests dereference the
// parameter.
bool checkOne(Context& c, const juce::String& id, int position, const Requirement& r, const Messages& m)
{
    auto* p = atPosition(c, id, position);
    if (p == nullptr)
        return fail(c, m.identity);
    if (!kindMatches(p, r.kind))
        return fail(c, m.kind);
    if (!rangeMatches(*p, r) || !choicesMatch(p, r.choices))
        return fail(c, m.range);
    if (!defaultMatches(*p, r))
        return fail(c, m.fallback);
    // Reached only when each test has passed, so a rejected parameter is not recorded. The covered
    // set is left alone here; checkBlock is what fills it.
    c.uncovered.push_back(p);
    return true;
}

// Builds IDs such as "fxSlot3EchoD9" from "fxSlot", 3 and "EchoD9".
juce::String numbered(const char* prefix, int n, const char* suffix)
{
    return juce::String(prefix) + juce::String(n) + suffix;
}

// prefix n suffix for n = first..last at consecutive positions from `position`.
bool checkRun(Context& c, const char* prefix, int first, int last, const char* suffix, int position, const Requirement& r,
              const Messages& m)
{
    // The position counts from `first`, not from 1: a run of env 2 to 4 at 23636 looks for env 2
    // at 23636 and env 4 at 23638.
    for (int n = first; n <= last; ++n)
        if (!checkOne(c, numbered(prefix, n, suffix), position + n - first, r, m))
            return false;
    return true;
}

// Joined with the control character 0x1f instead of a space or comma, which the texts themselves
// can contain, so the boundaries between choices remain visible in the digest.
juce::String choiceLine(const juce::StringArray& choices)
{
    return choices.joinIntoString(juce::String::charToString(0x1f));
}

// Walks block.count parameters from block.first, collects one descriptor line for each and
// compares the SHA-256 of the whole text. Because the lines follow list order, moving a parameter
// changes the digest as much as altering one does. A digest mismatch cannot tell which parameter
// differs; identity failures are caught earlier, one parameter at a time.
bool checkBlock(Context& c, const BindingBlock& block, const char* expected, const juce::String& identity,
                const juce::String& mismatch, bool withDigest)
{
    std::string lines;
    lines.reserve(256);
    for (int position = block.first; position < block.first + block.count; ++position)
    {
        // A list that ends inside the block is an identity failure, not a shorter block.
        if (position >= c.list.size())
            return fail(c, identity);
        auto* p = dynamic_cast<juce::RangedAudioParameter*>(c.list[position]);
        // The order of the three tests matters. The cast result is checked before use, then the
        // tree must return this same object for its ID, and last the ID is entered in the covered
        // set. An insert that finds the ID already there fails, which catches duplicates across
        // blocks. For the same reason, a context that has passed a block cannot be run again with
        // its covered set still filled.
        if (p == nullptr || tembra::findParameter(c.tree, p->paramID) != p || !c.covered.insert(p->paramID.toStdString()).second)
            return fail(c, identity);
        const auto id = p->paramID.toStdString();
        const auto& range = p->getNormalisableRange();
        const auto* choiceTexts = tembra::choiceTextsOf(p);
        // A parameter without choice texts gets an empty string here; the flag passed beside it in
        // the descriptor keeps it distinct from a choice parameter whose joined text is empty.
        const std::string choices = choiceTexts != nullptr ? choiceLine(*choiceTexts).toStdString() : std::string();
        appendDescriptorLine(lines,
                             { id, p->getDefaultValue(), range.start, range.end, range.interval, range.skew,
                               range.symmetricSkew, choiceTexts != nullptr, choices },
                             block.idOnly);
        c.uncovered.push_back(p);
    }
    const auto digest = preset::sha256DigestHex(lines.data(), lines.size());
    // The null test must come before the comparison, because comparing a string with a null
    // character pointer is undefined. With withDigest set, the computed digest is added to the
    // message.
    if (expected == nullptr || digest != expected)
        return fail(c, withDigest ? mismatch + digest : mismatch);
    return true;
}

// Finds the first table row for the step and runs checkBlock on it. A step without a row fails
// with the identity message, so a missing table entry cannot pass as a success.
bool block(Context& c, int step, const juce::String& identity, const juce::String& mismatch, bool withDigest = false)
{
    for (size_t b = 0; b < bindingBlocks.size(); ++b)
        if (bindingBlocks[b].step == step)
            return checkBlock(c, bindingBlocks[b], generated::blockDigests[b], identity, mismatch, withDigest);
    return fail(c, identity);
}

// Shared by steps 22, 27 to 29, 36 to 39 and 41. They all report the same two messages, so the
// text alone does not tell which step failed.
bool referenceBlock(Context& c, int step)
{
    return block(c, step, "Compiled bank reference control identity mismatch", "Compiled bank appended descriptor mismatch");
}

// Tone filter controls of the 16 FX slots, from the catalogue entry of type 33.
bool toneFilterControls(Context& c)
{
    const auto& entry = expandedFxSpec(33);
    // Checked up front because each slot below occupies five positions and reads exactly four
    // control entries.
    if (entry.controlCount != 4)
        return fail(c, "Compiled bank Tone Filter control count mismatch");
    for (int slot = 1; slot <= 16; ++slot)
    {
        const auto base = juce::String("fxSlot") + juce::String(slot) + entry.id;
        // Each slot takes five places, the mode and then P1 to P4. Slot 2 starts at 10522, and
        // slot 16 ends at 10596, just before step 14 begins at 10597.
        const int position = 10517 + 5 * (slot - 1);
        auto* mode = atPosition(c, base + "Mode", position);
        const auto* modeNames = tembra::choiceTextsOf(mode);
        // modeNames is tested first, so mode is not dereferenced when no choice texts were found.
        // The equal counts also keep the name loop below within both lists.
        if (modeNames == nullptr || static_cast<juce::AudioProcessorParameter*>(mode)->getDefaultValue() != 0.0f || modeNames->size() != entry.modeCount)
            return fail(c, "Compiled bank Tone Filter mode identity mismatch");
        for (int k = 0; k < entry.modeCount; ++k)
            if ((*modeNames)[k] != juce::String(entry.modeNames[static_cast<size_t>(k)]))
                return fail(c, "Compiled bank Tone Filter mode order mismatch");
        c.uncovered.push_back(mode);

        for (int k = 1; k <= 4; ++k)
        {
            auto* p = atPosition(c, base + "P" + juce::String(k), position + k);
            if (p == nullptr)
                return fail(c, "Compiled bank Tone Filter control identity mismatch");
            const auto& control = entry.controls[static_cast<size_t>(k - 1)];
            const auto& range = p->getNormalisableRange();
            // P1 gets the skew that puts 1100 at the middle of the normalised range; the others
            // are linear. With limits of 20 and 20,000, for example, (1100 - 20) / 19,980 is about
            // 0.054 and the skew about 0.238. The result is compared exactly, so even a rearranged
            // formula that rounds differently would fail.
            const float skew = k == 1 ? std::log(0.5f) / std::log((1100.0f - control.minimum) / (control.maximum - control.minimum))
                                      : 1.0f;
            // Limits, interval and skew must match exactly, while the default is compared in plain
            // units with 0.011 to spare for the trip through its normalised value.
            if (range.start != control.minimum || range.end != control.maximum || range.interval != control.interval
                || range.symmetricSkew || range.skew != skew
                || std::abs(p->convertFrom0to1(p->getDefaultValue()) - control.defaultValue) > 0.011f)
                return fail(c, "Compiled bank Tone Filter default/range mismatch");
            c.uncovered.push_back(p);
        }
    }
    return true;
}

// Step 52: three controls for each of four filters, from 23624 to 23635. P1 is a two-way choice,
// P2 runs from 0 to 100 and P3 from 0 to 48.
bool reverbFilterControls(Context& c)
{
    const Messages p1 { "Compiled bank Reverb filter identity/default mismatch" };
    for (int n = 1; n <= 4; ++n)
        for (int k = 1; k <= 3; ++k)
        {
            Requirement r = k == 1 ? choiceOf({ "Saved filter", "Zaded Reverb" })
                                   : steppedRange(0.0f, k == 2 ? 100.0f : 48.0f, 0.001f);
            // steppedRange leaves the type open, so it is narrowed here for P2 and P3; choiceOf
            // has already set it for P1.
            if (k > 1)
                r.kind = Kind::floating;
            Messages m = p1;
            // Only the type and range texts vary with the control. A wrong position or default
            // keeps the common message.
            m.kind = m.range = k == 1 ? "Compiled bank Reverb filter circuit mismatch" : "Compiled bank Reverb filter range mismatch";
            // Filter 2, P3 becomes "filter2ReverbP3V226" at 23624 + 3 + 2 = 23629.
            if (!checkOne(c, numbered("filter", n, "ReverbP") + juce::String(k) + "V226", 23624 + 3 * (n - 1) + (k - 1), r, m))
                return false;
        }
    return true;
}

using Step = std::function<bool(Context&)>;

// Built once, on the first call. Entry s belongs to knownLayoutSizes[s], so a new step has to be
// added at the end of both arrays and both lengths raised. If the length grew without a new entry,
// the last Step would be empty, which runAppendedControlChecks treats as a failure.
const std::array<Step, 60>& steps()
{
    static const std::array<Step, 60> table { {
        // 1
        [](Context& c) {
            // The expected default stays at 0, now read in plain units with a small tolerance.
            auto d9 = steppedRange(0.0f, 100.0f, 0.01f);
            d9.defaultTest = DefaultTest::plain;
            d9.tolerance = 0.001f;
            auto d10 = steppedRange(100.0f, 6000.0f, 1.0f);
            d10.defaultTest = DefaultTest::plain;
            d10.defaultValue = 1500.0f;
            d10.tolerance = 0.001f;
            const Messages m { "Compiled bank appended control identity/order mismatch",
                               "Compiled bank appended control default/range mismatch" };
            // The two controls alternate: slot 1 has 8270 and 8271, and slot 16 has 8300 and 8301,
            // which brings the total to 8302.
            for (int n = 1; n <= 16; ++n)
                if (!checkOne(c, numbered("fxSlot", n, "EchoD9"), 8270 + 2 * (n - 1), d9, m)
                    || !checkOne(c, numbered("fxSlot", n, "EchoD10"), 8271 + 2 * (n - 1), d10, m))
                    return false;
            return true;
        },
        [](Context& c) { return block(c, 2, "Compiled bank extension ID mismatch", "Compiled bank extension order mismatch"); },
        [](Context& c) {
            // An on/off control held as a range of 0 to 1 in whole steps. The type is not checked
            // here, and the default must be 0.
            return checkRun(c, "filter", 1, 2, "BandNotchV8", 10481, steppedRange(0.0f, 1.0f, 1.0f),
                            { "Compiled bank band/notch control identity mismatch",
                              "Compiled bank band/notch control default/range mismatch" });
        },
        [](Context& c) {
            return checkOne(c, "referencePdUnipolarV9", 10483, steppedRange(0.0f, 1.0f, 1.0f),
                            { "Compiled bank unipolar PD control identity mismatch",
                              "Compiled bank unipolar PD control default/range mismatch" });
        },
        // 5
        [](Context& c) {
            return checkRun(c, "fxSlot", 1, 16, "ReferenceModeV10", 10484, steppedRange(0.0f, 3.0f, 1.0f),
                            { "Compiled bank reference FX control identity mismatch",
                              "Compiled bank reference FX control default/range mismatch" });
        },
        [](Context& c) {
            // The note range starts at -1, and the normalised default of 0 makes -1 the required
            // default, outside the MIDI notes 0 to 127. The noise control takes the place after
            // the four oscillators, and is checked only when they pass.
            return checkRun(c, "osc", 1, 4, "FixedPitchNoteV11", 10500, steppedRange(-1.0f, 127.0f, 1.0f),
                            { "Compiled bank fixed-pitch control identity mismatch",
                              "Compiled bank fixed-pitch control default/range mismatch" })
                   && checkOne(c, "noiseSamplePlaybackV11", 10504, steppedRange(0.0f, 1.0f, 1.0f),
                               { "Compiled bank sample noise control identity mismatch",
                                 "Compiled bank sample noise control default/range mismatch" });
        },
        [](Context& c) {
            // The upper limit of 127 gives room for seven bits, and the default is 0, with no bit
            // set.
            return checkOne(c, "audioGraphSendOnlyMaskV12", 10505, steppedRange(0.0f, 127.0f, 1.0f),
                            { "Compiled bank graph send-only control identity mismatch",
                              "Compiled bank graph send-only control default/range mismatch" });
        },
        [](Context& c) {
            return checkOne(c, "oscillatorOctaveStackMaskV13", 10506, steppedRange(0.0f, 15.0f, 1.0f),
                            { "Compiled bank octave stack control identity mismatch",
                              "Compiled bank octave stack control default/range mismatch" });
        },
        [](Context& c) {
            return checkOne(c, "arpHoldSingleV14", 10507, steppedRange(0.0f, 1.0f, 1.0f),
                            { "Compiled bank ARP hold control identity mismatch",
                              "Compiled bank ARP hold control default/range mismatch" });
        },
        // 10
        [](Context& c) {
            return checkRun(c, "osc", 1, 4, "GrainPhaseLockV15", 10508, steppedRange(0.0f, 2.0f, 1.0f),
                            { "Compiled bank grain phase lock identity mismatch",
                              "Compiled bank grain phase lock default/range mismatch" });
        },
        [](Context& c) {
            // Four bits need 0 to 15. The range begins one lower, and its start, -1, is the
            // required default, so the default differs from each bit pattern, including 0.
            return checkOne(c, "oscillatorOwnUnisonMaskV16", 10512, steppedRange(-1.0f, 15.0f, 1.0f),
                            { "Compiled bank oscillator unison identity mismatch",
                              "Compiled bank oscillator unison default/range mismatch" });
        },
        [](Context& c) {
            return checkRun(c, "osc", 1, 4, "InstrumentStart", 10513, steppedRange(0.0f, 100.0f, 0.01f),
                            { "Compiled bank instrument start identity mismatch",
                              "Compiled bank instrument start default/range mismatch" });
        },
        toneFilterControls,
        [](Context& c) {
            return checkRun(c, "filter", 1, 2, "FeedbackDrive", 10597, choiceOf({ "Saved circuit", "Feedback Drive" }),
                            "Compiled bank Feedback Drive parameter identity mismatch");
        },
        // 15
        [](Context& c) {
            // The two-text form would report a wrong default as a range mismatch; the next line
            // sends it to the identity text instead. This is also a run with a skewed range, 0.32,
            // which the full test compares exactly.
            Messages m { "Compiled bank Loop Tone parameter identity mismatch", "Compiled bank Loop Tone range mismatch" };
            m.fallback = m.identity;
            return checkRun(c, "filter", 1, 2, "LoopToneHz", 10599, steppedRange(0.0f, 20000.0f, 1.0f, 0.32f), m);
        },
        [](Context& c) {
            // One digest stands for the whole step; by the size table it adds 17804 - 10601 =
            // 7,203 parameters.
            return block(c, 16, "Compiled bank Spectrum/Vector control identity mismatch",
                         "Compiled bank Spectrum/Vector descriptor mismatch");
        },
        [](Context& c) {
            // The three controls share a prefix, and each adds its own ID, so the message names
            // the one that failed.
            const juce::String m = "Compiled bank Vector Step control mismatch: ";
            return checkOne(c, "vectorMotionShapeV84", 17804,
                            choiceOf({ "Use saved shape", "Square", "Triangle", "Horizontal", "Vertical", "Double Orbit",
                                       "Butterfly", "Rose", "Zigzag" }),
                            m + "vectorMotionShapeV84")
                   && checkOne(c, "vectorMotionInterpolationV84", 17805, choiceOf({ "Smooth", "Step" }),
                               m + "vectorMotionInterpolationV84")
                   && checkOne(c, "vectorMotionStepsV84", 17806, choiceOf({ "4", "8", "12", "16", "24", "32" }, 0.2f),
                               m + "vectorMotionStepsV84");
        },
        [](Context& c) {
            // The range is symmetrical and linear, so a normalised default of 0.5 means 0.
            auto r = steppedRange(-60.0f, 60.0f, 0.01f);
            r.defaultValue = 0.5f;
            return checkOne(c, "patchTrimDbV85", 17807, r,
                            { "Compiled bank Patch Trim identity/order mismatch", "Compiled bank Patch Trim default/range mismatch" });
        },
        [](Context& c) {
            return checkOne(c, "vectorMotionShapeV86", 17808, choiceOf({ "Use saved shape", "Atom" }),
                            "Compiled bank Atom motion identity/order/default mismatch");
        },
        // 20
        [](Context& c) {
            const char* m = "Compiled bank Vector Capture identity/order/default mismatch";
            return checkOne(c, "vectorMotionCaptureV87", 17809, choiceOf({ "Continuous", "Points + gestures" }), m)
                   && checkOne(c, "vectorMotionPausesV87", 17810, choiceOf({ "Keep pauses", "Skip pauses" }), m);
        },
        [](Context& c) {
            // Asks for the computed digest in the message, which is why the mismatch text ends
            // with a colon and a space.
            return block(c, 21, "Compiled bank independent circuit identity mismatch",
                         "Compiled bank independent circuit descriptor mismatch: ", true);
        },
        [](Context& c) { return referenceBlock(c, 22); },
        [](Context& c) {
            // Again a symmetrical range, in which the normalised 0.5 stands for 0.
            auto r = steppedRange(-128.0f, 128.0f, 0.0001f);
            r.defaultValue = 0.5f;
            return checkOne(c, "masterTuningSemitonesV197", 22264, r,
                            { "Compiled bank wide master tuning identity mismatch",
                              "Compiled bank wide master tuning descriptor mismatch" });
        },
        [](Context& c) {
            return checkOne(c, "vectorSampleTransportMaskV198", 22265, steppedRange(0.0f, 15.0f, 1.0f),
                            { "Compiled bank Vector sample transport identity mismatch",
                              "Compiled bank Vector sample transport descriptor mismatch" });
        },
        // 25
        [](Context& c) {
            return checkRun(c, "filter", 1, 2, "ManualReferenceHz", 22266, steppedRange(0.0f, 20000.0f, 0.01f),
                            { "Compiled bank manual cutoff identity mismatch", "Compiled bank manual cutoff descriptor mismatch" });
        },
        [](Context& c) {
            // No range test is set, so type, position and default are what count; the default must
            // be off.
            Requirement r;
            r.kind = Kind::boolean;
            return checkOne(c, "sceneManualCustomPitchV93", 22268, r, "Compiled bank CUSTOM pitch descriptor mismatch");
        },
        [](Context& c) { return referenceBlock(c, 27); },
        [](Context& c) { return referenceBlock(c, 28); },
        [](Context& c) { return referenceBlock(c, 29); },
        // 30
        [](Context& c) {
            const auto rateLaw = choiceOf({ "Vector", "Spectrum" });
            const auto grid = choiceOf({ "All divisions", "Straight", "Triplet", "Dotted" });
            // The controls are laid out as two runs of eight, 23039 to 23046 and 23047 to 23054,
            // but are checked in pairs per LFO. c.uncovered therefore receives them alternately
            // and not in list order.
            for (int n = 1; n <= 8; ++n)
                if (!checkOne(c, numbered("lfo", n, "RateLawV199"), 23039 + n - 1, rateLaw,
                              "Compiled bank LFO rate contour descriptor mismatch")
                    || !checkOne(c, numbered("lfo", n, "SyncGridV200"), 23047 + n - 1, grid,
                                 "Compiled bank Spectrum sync grid descriptor mismatch"))
                    return false;
            return true;
        },
        [](Context& c) {
            return checkRun(c, "osc", 1, 4, "PartialEdgesV201", 23055, choiceOf({ "Classic", "Clean" }),
                            "Compiled bank harmonic modulator descriptor mismatch");
        },
        [](Context& c) {
            return checkRun(c, "fxSlot", 1, 16, "TankWidthLawV202", 23059, choiceOf({ "Stereo width", "Mid/side balance" }),
                            "Compiled bank reverb width descriptor mismatch");
        },
        [](Context& c) {
            return checkRun(c, "osc", 1, 4, "PartialStereoV203", 23075, choiceOf({ "Classic", "Centered motion" }),
                            "Compiled bank harmonic motion panning descriptor mismatch");
        },
        [](Context& c) {
            return checkOne(c, "audioGraphPostSendLawV204", 23079, choiceOf({ "Curved", "Linear" }),
                            "Compiled bank post-main send descriptor mismatch");
        },
        // 35
        [](Context& c) {
            return checkRun(c, "lfo", 1, 8, "FirstNoteV205", 23080, choiceOf({ "Use trigger setting", "First note" }),
                            "Compiled bank first-note trigger descriptor mismatch");
        },
        [](Context& c) { return referenceBlock(c, 36); },
        [](Context& c) {
            // Both halves belong to one step: the digest block comes first, then four choices from
            // 23352 to 23355, which bring the count to 23356.
            return referenceBlock(c, 37)
                   && checkRun(c, "filter", 1, 4, "ZadedCircuitV211", 23352, choiceOf({ "Off", "Resonant high-pass 6" }),
                               "Compiled bank Zaded filter circuit descriptor mismatch");
        },
        [](Context& c) { return referenceBlock(c, 38); },
        [](Context& c) { return referenceBlock(c, 39); },
        // 40
        [](Context& c) {
            return checkRun(c, "osc", 1, 4, "ZadedWindowGainV214", 23376, choiceOf({ "Classic", "Additive" }),
                            "Compiled bank Zaded window gain descriptor mismatch");
        },
        [](Context& c) { return referenceBlock(c, 41); },
        [](Context& c) {
            // Switching back to the normalised test changes the meaning of the default 0: it is
            // now the start of the range, so the plain default must be -1, not 0. Interval and
            // skew are not compared.
            auto r = startEnd(Kind::floating, -1.0f, 1.0f, 0.0f, 0.0f);
            r.defaultTest = DefaultTest::normalised;
            return checkRun(c, "mseg", 1, 4, "FunctionRateV216", 23396, r, "Compiled bank Function rate descriptor mismatch");
        },
        [](Context& c) {
            struct Field
            {
                const char* name;
                float start, end, fallback;
            };
            // The order of the rows is the order in the layout, because k is both the row index
            // and the position offset. Limits and defaults are in plain units.
            constexpr Field fields[] = { { "Mix", 0.0f, 100.0f, 0.0f },
                                         { "Coarse", -36.0f, 36.0f, 0.0f },
                                         { "Resonance", 0.0f, 100.0f, 30.0f },
                                         { "Inharmonicity", -100.0f, 100.0f, 0.0f } };
            for (int n = 1; n <= 4; ++n)
                for (int k = 0; k < 4; ++k)
                {
                    // For oscillator 3, k = 1 gives "osc3ZadedResonatorCoarseV217" at 23400 + 8 +
                    // 1 = 23409.
                    const auto& f = fields[k];
                    if (!checkOne(c, numbered("osc", n, "ZadedResonator") + f.name + "V217", 23400 + 4 * (n - 1) + k,
                                  startEnd(Kind::floating, f.start, f.end, f.fallback, 0.0001f),
                                  "Compiled bank Zaded resonator descriptor mismatch"))
                        return false;
                }
            return true;
        },
        [](Context& c) {
            const char* m = "Compiled bank Stack Unison descriptor mismatch";
            for (int n = 1; n <= 16; ++n)
            {
                // Eight places per slot: the StackUnison control first, then P1 to P7. Slot 2
                // starts at 23424, and slot 16 ends at 23543.
                const int position = 23416 + 8 * (n - 1);
                if (!checkOne(c, numbered("fxSlot", n, "StackUnisonV218"), position,
                              startEnd(Kind::floating, 0.0f, 1.0f, 0.0f, 0.001f), m))
                    return false;
                for (int k = 1; k <= 7; ++k)
                {
                    // The controls are numbered from 1 and the table from 0, so P1 uses row 0 and
                    // the table needs at least seven rows.
                    const auto& row = stackUnisonControls[static_cast<size_t>(k - 1)];
                    if (!checkOne(c, numbered("fxSlot", n, "StackUnisonP") + juce::String(k) + "V218", position + k,
                                  startEnd(Kind::floating, row.start, row.end, row.defaultValue, 0.001f), m))
                        return false;
                }
            }
            return true;
        },
        // 45
        [](Context& c) {
            // The envelopes start at 5, so positions count from n - 5: env 5 has 23544 to 23549,
            // and env 8 ends at 23567.
            for (int n = 5; n <= 8; ++n)
                for (int k = 0; k < 6; ++k)
                {
                    const auto& row = audioFollowerControls[static_cast<size_t>(k)];
                    if (!checkOne(c, numbered("env", n, "AudioFollow") + row.idSuffix + "V219", 23544 + 6 * (n - 5) + k,
                                  startEnd(Kind::floating, row.start, row.end, row.defaultValue, 0.001f),
                                  "Compiled bank Audio Follow descriptor mismatch"))
                        return false;
                }
            return true;
        },
        [](Context& c) {
            auto quantize = startEnd(Kind::floating, 0.0f, 1.0f, 0.0f, 0.001f);
            auto scale = startEnd(Kind::floating, 0.0f, 4095.0f, 4095.0f, 0.001f);
            // startEnd does not look at the interval, so both requirements are raised to the form
            // that does; both controls must move in whole steps. Their skew remains unchecked.
            quantize.range = scale.range = RangeTest::startEndInterval;
            quantize.interval = scale.interval = 1.0f;
            const char* m = "Compiled bank Pitch Scale descriptor mismatch";
            // Quantize and scale alternate for each oscillator. The scale default is 4095, the top
            // of its range, with all twelve bits set.
            for (int n = 1; n <= 4; ++n)
                if (!checkOne(c, numbered("osc", n, "PitchQuantizeV220"), 23568 + 2 * (n - 1), quantize, m)
                    || !checkOne(c, numbered("osc", n, "PitchScaleV220"), 23569 + 2 * (n - 1), scale, m))
                    return false;
            return true;
        },
        [](Context& c) {
            const char* m = "Compiled bank Zaded LFO descriptor mismatch";
            for (int n = 1; n <= 4; ++n)
            {
                // Three places per LFO, shape, smooth and seed: LFO 2 starts at 23579, and LFO 4
                // ends at 23587. Shape and smooth default to -1, the bottom of their ranges, and
                // the seed to 0.
                const int position = 23576 + 3 * (n - 1);
                if (!checkOne(c, numbered("lfo", n, "ZadedShapeV221"), position,
                              startEnd(Kind::floating, -1.0f, 3.0f, -1.0f, 0.001f), m)
                    || !checkOne(c, numbered("lfo", n, "ZadedSmoothV221"), position + 1,
                                 startEnd(Kind::floating, -1.0f, 4000.0f, -1.0f, 0.001f), m)
                    || !checkOne(c, numbered("lfo", n, "ZadedSeedV221"), position + 2,
                                 startEnd(Kind::floating, 0.0f, 16777215.0f, 0.0f, 0.001f), m))
                    return false;
            }
            return true;
        },
        [](Context& c) {
            // 16,777,215 is 2^24 - 1. A float holds every whole number up to 2^24 exactly, so a
            // seed in whole steps keeps its value. The range begins at 0, so the normalised
            // default 0 is also a plain 0.
            auto r = startEnd(Kind::floating, 0.0f, 16777215.0f, 0.0f, 0.0f);
            r.range = RangeTest::startEndInterval;
            r.interval = 1.0f;
            r.defaultTest = DefaultTest::normalised;
            return checkRun(c, "lfo", 1, 8, "ShiftSeedV222", 23588, r, "Compiled bank Shift Seed descriptor mismatch");
        },
        [](Context& c) {
            // As the default test is set to normalised below, the 0 passed here means the start of
            // the range, and the required plain default is -1.
            auto r = startEnd(Kind::floating, -1.0f, 100.0f, 0.0f, 0.0f);
            r.range = RangeTest::startEndInterval;
            r.interval = 0.001f;
            r.defaultTest = DefaultTest::normalised;
            return checkRun(c, "osc", 1, 4, "ZadedGrainStartWidthV223", 23596, r,
                            "Compiled bank Grain Start Width descriptor mismatch");
        },
        // 50
        [](Context& c) {
            return checkRun(c, "fxSlot", 1, 16, "ShimmerWidthLawV224", 23600, choiceOf({ "Saved Shimmer", "Zaded Shimmer" }),
                            "Compiled bank Shimmer width descriptor mismatch");
        },
        [](Context& c) {
            // The full range test applies, down to the interval of one millionth, and the default
            // is the start of the range, -1.
            auto sync = steppedRange(-1.0f, 1.0f, 0.000001f);
            sync.kind = Kind::floating;
            // The second of four choices, normalised as the choice parameter does it.
            const auto grid = choiceOf({ "All", "Straight", "Triplet", "Dotted" }, 1.0f / 3.0f);
            // Sync and grid alternate, unlike the two separate LFO runs of step 30: MSEG 1 has
            // 23616 and 23617, and MSEG 4 ends at 23623.
            for (int n = 1; n <= 4; ++n)
                if (!checkOne(c, numbered("mseg", n, "FunctionSyncV225"), 23616 + 2 * (n - 1), sync,
                              "Compiled bank Function Sync descriptor mismatch")
                    || !checkOne(c, numbered("mseg", n, "FunctionSyncGridV225"), 23617 + 2 * (n - 1), grid,
                                 "Compiled bank Function Sync grid descriptor mismatch"))
                    return false;
            return true;
        },
        reverbFilterControls,
        [](Context& c) {
            // There is no such control for env 1, so the run begins at 2 and fills just three
            // places, 23636 to 23638.
            return checkRun(c, "env", 2, 4, "GrainTriggerV227", 23636,
                            choiceOf({ "Saved gate", "OSC A grains", "OSC B grains", "OSC C grains", "OSC D grains" }),
                            "Compiled bank grain-envelope trigger descriptor mismatch");
        },
        [](Context& c) {
            return checkRun(c, "osc", 1, 4, "ZadedWindowOrderV228", 23639, choiceOf({ "Before profile", "After profile" }),
                            "Compiled bank harmonic window order descriptor mismatch");
        },
        // 55
        [](Context& c) {
            return checkRun(c, "osc", 1, 4, "ZadedResonatorModelV229", 23643,
                            choiceOf({ "Saved eight-band", "Harmonic six-band" }),
                            "Compiled bank sample resonator circuit descriptor mismatch");
        },
        [](Context& c) {
            return checkRun(c, "osc", 1, 4, "ZadedSourceLevelsV230", 23647,
                            choiceOf({ "Saved overlap gain", "Zaded source levels" }),
                            "Compiled bank sample source level descriptor mismatch");
        },
        [](Context& c) {
            return checkOne(c, "audioGraphCascadeV231", 23651, choiceOf({ "Saved returns", "Main into Bus 2" }),
                            "Compiled bank FX cascade descriptor mismatch");
        },
        [](Context& c) {
            return checkRun(c, "osc", 1, 4, "ZadedSmoothLevelsV232", 23652, choiceOf({ "Saved direct", "Smooth 2 ms" }),
                            "Compiled bank source gain smoothing descriptor mismatch");
        },
        [](Context& c) {
            return checkRun(c, "osc", 1, 4, "ZadedNormaliseSampleV233", 23656,
                            choiceOf({ "Preserve file level", "Peak normalise" }),
                            "Compiled bank sample normalisation descriptor mismatch");
        },
        // 60
        [](Context& c) {
            // The last position is 23660, which makes the complete layout 23,661 parameters long.
            return checkOne(c, "filter34Input", 23660, choiceOf({ "Source routes", "Main sum after Filters 1 / 2" }),
                            "Compiled bank Filters 3 / 4 input descriptor mismatch");
        },
    } };
    return table;
}
} // namespace

// Runs the steps that fit completely into the live list, in order, and stops at the first failure,
// whose message is left in the context. With 10,483 parameters, steps 1 to 3 run. A count between
// two sizes runs the steps below it and can still return true, and below 8,302 nothing runs at
// all; whether the total itself is a valid one is what isKnownLayoutSize answers.
bool runAppendedControlChecks(AppendedCheckContext& context)
{
    const int live = context.list.size();
    for (size_t s = 0; s < steps().size(); ++s)
    {
        // Stopping here is correct only because the sizes ascend: once one step does not fit, no
        // later one can.
        if (knownLayoutSizes[s] > live)
            break;
        // Calling an empty std::function would throw, so a missing step is turned into a plain
        // failure; no message is set in that case.
        if (!steps()[s] || !steps()[s](context))
            return false;
    }
    return true;
}
} // namespace tembra::factoryCollection
