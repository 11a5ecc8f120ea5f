/*
 * Moves whole sequencer patterns between the parameters and detached trees, and edits them in
 * place. Capture produces a tree that the clipboard or a bank holds, and applySequencerPattern()
 * is the one way back for both paste and bank load. Clear and randomise write real-unit values,
 * while captured patterns and rotation work with normalised ones, so the two kinds must not be
 * mixed. Each edit opens its ScopedSoundTransaction before its first write, and after the checks
 * that can make it return early.
 */
#include "plugin/state/Tembra3SequencerPatterns.h"

#include "plugin/processor/PluginProcessor.h"
#include "plugin/state/ScopedSoundTransaction.h"

#include <array>
#include <cmath>

namespace
{
// These names are parts of parameter IDs, and their order is the lane index that the default,
// random and rotation tables rely on. Reordering them here alone would send values to the wrong
// lanes.
const char* const lanes[] = { "Pitch", "Velocity", "Gate", "Probability", "Ratchet", "Mod" };
constexpr int laneCount = 6;
constexpr int semitones[] = { -12, -7, -5, -2, 0, 2, 3, 5, 7, 10, 12, 14 };
} // namespace

Tembra3SequencerPatterns::Tembra3SequencerPatterns(Tembra3AudioProcessor& p) : processor(p) {}

juce::String Tembra3SequencerPatterns::laneId(int step, int lane)
{
    // Step 3, lane 2 gives "seq3Gate". The lane is clamped, but the step is used as passed.
    return "seq" + juce::String(step) + lanes[juce::jlimit(0, laneCount - 1, lane)];
}

juce::ValueTree Tembra3SequencerPatterns::captureSequencerPattern() const
{
    juce::ValueTree pattern(snapshotType);
    auto& state = processor.getParameterState();
    auto capture = [&](const juce::String& id) {
        // A parameter that does not exist leaves no property, so applying the pattern later does
        // not touch it.
        if (auto* parameter = state.getParameter(id))
            pattern.setProperty(juce::Identifier(id), (double) parameter->getValue(), nullptr);
    };
    capture("seqRate");
    capture("seqLength");
    for (int s = 1; s <= stepCount; ++s)
        for (int l = 0; l < laneCount; ++l)
            capture(laneId(s, l));
    return pattern;
}

void Tembra3SequencerPatterns::writeNormalised(juce::RangedAudioParameter& parameter, float value)
{
    // The gesture brackets tell the host where one edit starts and ends.
    parameter.beginChangeGesture();
    parameter.setValueNotifyingHost(value);
    parameter.endChangeGesture();
}

bool Tembra3SequencerPatterns::pasteSequencerPattern()
{
    // The clipboard starts with the type "PatternClipboard", so pasting returns false until
    // something has been copied.
    if (!clipboard.isValid() || !clipboard.hasType(snapshotType))
        return false;
    applySequencerPattern(clipboard, "Paste sequencer pattern");
    return true;
}

void Tembra3SequencerPatterns::applySequencerPattern(const juce::ValueTree& pattern, const juce::String& transactionName)
{
    if (!pattern.isValid())
        return;
    auto& state = processor.getParameterState();
    const ScopedSoundTransaction transaction(state, transactionName);
    for (int i = 0; i < pattern.getNumProperties(); ++i)
    {
        const auto name = pattern.getPropertyName(i);
        auto* parameter = state.getParameter(name.toString());
        // Properties that name no parameter are skipped, which lets a bank carry extra labels
        // beside its values.
        if (parameter == nullptr)
            continue;
        const auto& value = pattern.getProperty(name);
        // Patterns can come from a saved state, where values may be text; one longer than 32
        // characters counts as 0. Non-finite numbers are caught separately below because jlimit()
        // lets NaN through.
        const float v = value.isString() && value.toString().length() > 32 ? 0.0f : (float) value;
        writeNormalised(*parameter, std::isfinite(v) ? juce::jlimit(0.0f, 1.0f, v) : 0.0f);
    }
}

void Tembra3SequencerPatterns::clearSequencerPattern()
{
    // In lane order and real units. "seqRate" and "seqLength" are left alone.
    static constexpr float defaults[laneCount] = { 0.0f, 100.0f, 80.0f, 100.0f, 1.0f, 0.0f };
    const ScopedSoundTransaction transaction(processor.getParameterState(), "Clear sequencer pattern");
    for (int s = 1; s <= stepCount; ++s)
        for (int l = 0; l < laneCount; ++l)
            processor.setParameterActualValueOnMessageThread(laneId(s, l), defaults[l]);
}

void Tembra3SequencerPatterns::randomizeSequencerPattern()
{
    randomizeSequencerPattern(juce::Random::getSystemRandom());
}

void Tembra3SequencerPatterns::randomizeSequencerPattern(juce::Random& random)
{
    const ScopedSoundTransaction transaction(processor.getParameterState(), "Randomize sequencer pattern");
    for (int s = 1; s <= stepCount; ++s)
    {
        // Draw order per step: the pitch index, then five uniform floats.
        const int k = random.nextInt(12);
        float u[5];
        for (auto& v : u)
            v = random.nextFloat();
        // About 6% of steps get ratchet 3, 16% get 2 and the rest 1. The other ranges are velocity
        // 62 to 100, gate 40 to 95, probability 68 to 100 and mod 0 to 100; a draw of 0.5 gives
        // velocity 81.
        const float ratchet = u[3] > 0.94f ? 3.0f : (u[3] > 0.78f ? 2.0f : 1.0f);
        const float values[laneCount] = { (float) semitones[k], std::fma(38.0f, u[0], 62.0f), 40.0f + 55.0f * u[1],
                                          68.0f + 32.0f * u[2], ratchet, 100.0f * u[4] };
        for (int l = 0; l < laneCount; ++l)
            processor.setParameterActualValueOnMessageThread(laneId(s, l), values[l]);
    }
}

void Tembra3SequencerPatterns::rotateSequencerPattern(int direction)
{
    auto& state = processor.getParameterState();
    const auto* lengthCell = state.getRawParameterValue("seqLength");
    const float rawLength = lengthCell != nullptr ? lengthCell->load() : 0.0f;
    // Limiting the float before the cast matters, as converting an out-of-range float to int is
    // undefined. A missing or non-finite length becomes 0, and anything under 2 steps returns
    // before an undo transaction exists.
    int n = std::isfinite(rawLength) ? (int) juce::jlimit(-1.0f, 1000.0f, rawLength) : 0;
    if (n < 2)
        return;
    n = std::min(n, stepCount);

    // All source rows are copied first, since the writes below overwrite steps that later steps
    // still need. Steps beyond the length n keep their values.
    std::array<std::array<float, laneCount>, stepCount> rows {};
    for (int s = 0; s < n; ++s)
        for (int l = 0; l < laneCount; ++l)
            if (auto* parameter = state.getParameter(laneId(s + 1, l)))
                rows[(size_t) s][(size_t) l] = parameter->getValue();

    const ScopedSoundTransaction transaction(state, direction < 0 ? "Rotate sequencer left" : "Rotate sequencer right");
    for (int i = 1; i <= n; ++i)
    {
        // Left: every step takes its successor's values, the first goes last.
        // Right: step 1 takes step n's values, the others their predecessor's.
        const int j = direction < 0 ? (i == n ? 0 : i) : (i + n - 2) % n;
        for (int l = 0; l < laneCount; ++l)
            if (auto* parameter = state.getParameter(laneId(i, l)))
                writeNormalised(*parameter, rows[(size_t) j][(size_t) l]);
    }
}

juce::ValueTree Tembra3SequencerPatterns::getOrCreatePatternBanks()
{
    auto root = processor.getParameterState().state;
    auto banks = root.getChildWithName(banksType);
    if (!banks.isValid())
    {
        banks = juce::ValueTree(banksType);
        // Added through the undo manager, so undoing the first store also removes the container.
        root.appendChild(banks, &processor.getUndoManager());
    }
    return banks;
}

juce::ValueTree Tembra3SequencerPatterns::findBank(int bank) const
{
    const auto banks = processor.getParameterState().state.getChildWithName(banksType);
    // Without a banks child the tree is invalid and has no children, so the loop ends at once. A
    // child lacking "bankIndex" reads as -1, which no clamped bank number matches.
    for (const auto& child : banks)
        if ((int) child.getProperty("bankIndex", -1) == bank)
            return child;
    return {};
}

void Tembra3SequencerPatterns::storePatternBank(int bank)
{
    bank = juce::jlimit(0, bankCount - 1, bank);
    auto& undo = processor.getUndoManager();
    const ScopedSoundTransaction transaction(processor.getParameterState(), "Store sequencer bank " + juce::String(bank + 1));
    auto banks = getOrCreatePatternBanks();
    // Counting down keeps the remaining indices right after a removal. Every child with this
    // number goes, because findBank() returns the first match and would otherwise find an old
    // pattern.
    for (int i = banks.getNumChildren(); --i >= 0;)
        if ((int) banks.getChild(i).getProperty("bankIndex", -1) == bank)
            banks.removeChild(i, &undo);
    auto pattern = captureSequencerPattern();
    // The new tree is still detached, so its labels need no undo entries; appending it below
    // records the whole bank.
    pattern.setProperty("bankIndex", bank, nullptr);
    pattern.setProperty("name", "Pattern " + juce::String(bank + 1), nullptr);
    banks.appendChild(pattern, &undo);
}

bool Tembra3SequencerPatterns::loadPatternBank(int bank)
{
    bank = juce::jlimit(0, bankCount - 1, bank);
    const auto pattern = findBank(bank);
    if (!pattern.isValid())
        return false;
    applySequencerPattern(pattern, "Load sequencer bank " + juce::String(bank + 1));
    return true;
}

bool Tembra3SequencerPatterns::hasPatternBank(int bank) const
{
    return findBank(juce::jlimit(0, bankCount - 1, bank)).isValid();
}
