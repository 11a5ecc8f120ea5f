/*
 * Gives the editor's passes a way to tell whether their inputs have changed. One memo per editor
 * is kept in the component's properties: EditorPassMemo::of creates it on first use, find only
 * looks it up. visibleTree condenses the visible children into one hash and reuses it while the
 * root and the component tree's change count stay the same. FeedbackPassInputs::read takes a
 * snapshot of processor state and telemetry, and operator== compares two of them.
 */
#include "ui/shell/EditorPassMemo.h"

#include "plugin/processor/PluginProcessor.h"

#include <cstring>

namespace tembra::ui
{
StateChangeCounter::StateChangeCounter(juce::AudioProcessor& p, juce::ValueTree& s) : processor(p), state(s)
{
    processor.addListener(this);
    state.addListener(this);
}

StateChangeCounter::~StateChangeCounter()
{
    state.removeListener(this);
    processor.removeListener(this);
}

namespace
{
const juce::Identifier memoProperty("tembraPassMemo");

// Being reference counted lets the memo sit in a juce::var; it is deleted when the last var
// holding it goes, so it can live as long as the editor's properties.
struct MemoHolder : juce::ReferenceCountedObject
{
    MemoHolder(juce::AudioProcessor& processor, juce::ValueTree& state) : memo(processor, state) {}
    EditorPassMemo memo;
};
} // namespace

EditorPassMemo& EditorPassMemo::of(juce::Component& editor, Tembra3AudioProcessor& processor)
{
    if (auto* holder = dynamic_cast<MemoHolder*>(editor.getProperties()[memoProperty].getObject()))
        return holder->memo;
    // The holder starts with a count of zero and the var takes the first reference, so the plain
    // pointer needs no delete. The returned memo stays valid while the property holds it.
    auto* holder = new MemoHolder(processor, processor.getParameterState().state);
    editor.getProperties().set(memoProperty, juce::var(holder));
    return holder->memo;
}

const EditorPassMemo* EditorPassMemo::find(const juce::Component& editor)
{
    const auto* holder = dynamic_cast<const MemoHolder*>(editor.getProperties()[memoProperty].getObject());
    return holder != nullptr ? &holder->memo : nullptr;
}

namespace
{
std::uint64_t mix(std::uint64_t hash, std::uint64_t value) noexcept
{
    hash ^= value + 0x9e3779b97f4a7c15ULL + (hash << 6) + (hash >> 2);
    return hash;
}

std::uint64_t addVisibleChildren(const juce::Component& component, std::uint64_t hash)
{
    for (auto* child : component.getChildren())
    {
        if (!child->isVisible())
            continue;
        const auto b = child->getBounds();
        hash = mix(hash, static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(child)));
        // Packs two 32-bit values into one word. Casting to unsigned 32 bits first keeps a
        // negative y from spreading its sign over x: x 3 and y -1 give 0x00000003ffffffff.
        hash = mix(hash, (static_cast<std::uint64_t>(static_cast<std::uint32_t>(b.getX())) << 32)
                             | static_cast<std::uint32_t>(b.getY()));
        hash = mix(hash, (static_cast<std::uint64_t>(static_cast<std::uint32_t>(b.getWidth())) << 32)
                             | static_cast<std::uint32_t>(b.getHeight()));
        // The 1 and 2 act as brackets: a child nested in its neighbour is hashed as first 1 second
        // 1 2 2, one beside it as first 1 2 second 1 2, so nesting counts.
        hash = addVisibleChildren(*child, mix(hash, 1));
        hash = mix(hash, 2); // the end of a child's list
    }
    return hash;
}
} // namespace

// Only the root's size goes in, not its position or its own visibility.
std::uint64_t visibleTreeSignature(const juce::Component& root)
{
    const auto b = root.getBounds();
    return addVisibleChildren(root, mix(static_cast<std::uint64_t>(b.getWidth()), static_cast<std::uint64_t>(b.getHeight())));
}

// A single result is kept, so asking for two roots in turn walks the tree each time.
std::uint64_t EditorPassMemo::visibleTree(const juce::Component& root)
{
    const auto changes = static_cast<std::uint64_t>(juce::tembraComponentTreeChanges());
    if (viewRoot == &root && changes == viewTreeChanges)
        return view;
    view = visibleTreeSignature(root);
    viewRoot = &root;
    viewTreeChanges = changes;
    ++viewBuilds;
    return view;
}

FeedbackPassInputs FeedbackPassInputs::read(Tembra3AudioProcessor& processor, std::uint64_t stateChanges,
                                            const VisualTelemetry& frame, bool live)
{
    FeedbackPassInputs in;
    in.stateChanges = stateChanges;
    in.live = live;
    // Whole bytes (padding too), so equal frames compare equal.
    std::memset(static_cast<void*>(&in.telemetry), 0, sizeof(VisualTelemetry));
    // Without live the telemetry stays all zero, so differing frames still compare equal.
    if (live)
    {
        std::memcpy(static_cast<void*>(&in.telemetry), &frame, sizeof(VisualTelemetry));
        in.telemetry.sequence = 0; // a new number with the same content changes nothing shown
        // What the model never reads and a held chord or a release tail moves
        // every block (the scope and peak, the envelopes' stages, the phases,
        // the sources' values).
        auto& t = in.telemetry;
        // A field cleared here can change without making two snapshots differ, so one that starts
        // to affect what is shown has to leave this list.
        t.note = 0;
        t.velocity = t.outputPeak = 0.0f;
        t.envelopes = {};
        t.sources = {};
        t.lfoPhase = {};
        t.msegPhase = {};
        t.oscillatorPhase = {};
        t.samplePlayback = {};
        t.heldKeyVelocity = {};
        t.sculptWeights = {};
        t.scope = {};
    }
    in.engineQuality = processor.getProjectOptions().getEffectiveEngineQuality();
    for (int slot = 0; slot < 16; ++slot)
        in.fxSlotTypes[static_cast<std::size_t>(slot)] = processor.getFxSlotType(slot);
    for (int route = 0; route < 64; ++route)
    {
        const auto range = processor.getMacroRouteRange(route);
        // Three floats per route: route 2 fills 6, 7 and 8, and route 63 ends at 191.
        const auto u = static_cast<std::size_t>(route) * 3;
        in.macroRanges[u] = range.enabled ? 1.0f : 0.0f;
        in.macroRanges[u + 1] = range.minimum;
        in.macroRanges[u + 2] = range.maximum;
    }
    Tembra3AudioProcessor::VectorCursor cursor;
    in.cursorValid = processor.readVectorCursor(cursor);
    if (in.cursorValid)
    {
        in.cursorX = cursor.offsetX;
        in.cursorY = cursor.offsetY;
    }
    return in;
}

// The small fields come first and the telemetry last, since && stops at the first difference.
// Comparing bits also makes a step from 0.0 to -0.0 count as a change.
bool FeedbackPassInputs::operator==(const FeedbackPassInputs& other) const noexcept
{
    // Bit comparisons: a NaN that stays a NaN is no change.
    return stateChanges == other.stateChanges && live == other.live && engineQuality == other.engineQuality
           && fxSlotTypes == other.fxSlotTypes
           && std::memcmp(macroRanges.data(), other.macroRanges.data(), sizeof(macroRanges)) == 0
           && cursorValid == other.cursorValid && std::memcmp(&cursorX, &other.cursorX, sizeof(float)) == 0
           && std::memcmp(&cursorY, &other.cursorY, sizeof(float)) == 0
           && std::memcmp(&telemetry, &other.telemetry, sizeof(VisualTelemetry)) == 0;
}
} // namespace tembra::ui
