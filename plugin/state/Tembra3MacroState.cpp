/*
 * Keeps macro names, colours and route ranges in one child node of the parameter state and copies
 * the ranges into atomics for readers that must not touch the tree. A range setter writes the tree
 * and then that route's mirror itself; other changes to the node arrive through the tree listener,
 * which re-reads all routes when a range may have changed. Either way the ranges-changed notice
 * follows the mirror write. Names, colours and ranges are limited on reading as well as on
 * writing, because a loaded state can hold other values.
 */
#include "plugin/state/Tembra3MacroState.h"

#include <array>
#include <cmath>
#include <cstring>

namespace
{
float clampUnit(double v) noexcept
{
    // A NaN would pass through jlimit unchanged, so finiteness is tested first. Infinity becomes 0
    // too, not a bound: 1.7 gives 1, infinity gives 0.
    return std::isfinite(v) ? (float) juce::jlimit(-1.0, 1.0, v) : 0.0f;
}

// The macros' property names, made once: each made afresh is a search of the
// process's string pool.
struct MacroKeys
{
    std::array<juce::Identifier, Tembra3MacroState::macroCount> name, colour;
};

const MacroKeys& macroKeys()
{
    static const MacroKeys keys = [] {
        MacroKeys made;
        for (int m = 0; m < Tembra3MacroState::macroCount; ++m)
        {
            // Stored names count from 1: macro 0 has "name1" and "colour1".
            made.name[(size_t) m] = "name" + juce::String(m + 1);
            made.colour[(size_t) m] = "colour" + juce::String(m + 1);
        }
        return made;
    }();
    return keys;
}

const juce::Identifier& nameKey(int macro)
{
    // The index is not checked here; callers clamp it or loop below macroCount.
    return macroKeys().name[(size_t) macro];
}

const juce::Identifier& colourKey(int macro)
{
    return macroKeys().colour[(size_t) macro];
}

// Only the route properties ("route<n>Enabled", "Min", "Max") hold ranges.
bool isRouteProperty(const juce::Identifier& property) noexcept
{
    // The first five characters decide: "route12Min" passes, "name1" and "colour3" do not.
    return std::strncmp(property.getCharPointer().getAddress(), "route", 5) == 0;
}

// Names are trimmed and cut before anything else looks at them, so a long
// text from a state never reaches a label or a size computation.
juce::String tidyName(const juce::String& raw, int macro)
{
    // The first cut leaves at most 96 characters, which bounds the trimming while leading blanks
    // do not use up the 24 that are kept. A text whose first 96 characters are blank ends up empty
    // and gets the default name.
    auto name = raw.substring(0, 4 * Tembra3MacroState::maximumNameLength).trim().substring(0, Tembra3MacroState::maximumNameLength);
    return name.isEmpty() ? Tembra3MacroState::defaultName(macro) : name;
}
// The route properties' names, made once: a range read looks up all 192, and
// each name made afresh is a search of the process's string pool.
struct RouteKeys
{
    std::array<juce::Identifier, Tembra3MacroState::routeCount> enabled, minimum, maximum;
};

// The node's type, made once: the listeners see every parameter tree of the
// state go by, and a type made from its text each time searches the pool.
const juce::Identifier& nodeTypeId()
{
    static const juce::Identifier id { Tembra3MacroState::nodeType };
    return id;
}

const RouteKeys& routeKeys()
{
    static const RouteKeys keys = [] {
        RouteKeys made;
        for (int r = 0; r < Tembra3MacroState::routeCount; ++r)
        {
            // Built with the same functions setMacroRouteRange writes through, so reads and writes
            // cannot drift apart in spelling.
            made.enabled[(size_t) r] = Tembra3MacroState::macroRouteEnabledProperty(r);
            made.minimum[(size_t) r] = Tembra3MacroState::macroRouteMinProperty(r);
            made.maximum[(size_t) r] = Tembra3MacroState::macroRouteMaxProperty(r);
        }
        return made;
    }();
    return keys;
}
} // namespace

Tembra3MacroState::Tembra3MacroState(juce::ValueTree& stateTree, juce::UndoManager& undoManager, std::function<void()> rangesChanged)
    : state(stateTree), undo(undoManager), onRangesChanged(std::move(rangesChanged))
{
    // The listener sits on the owner's tree object, held by reference, so it also hears when that
    // object is pointed at another tree. That object must outlive this one. Nothing is read here:
    // until a callback or a restore the mirrors hold off, 0 and 0.
    state.addListener(this);
}

Tembra3MacroState::~Tembra3MacroState()
{
    state.removeListener(this);
}

void Tembra3MacroState::valueTreePropertyChanged(juce::ValueTree& tree, const juce::Identifier& property)
{
    // The cached type is the cheap filter and goes first, as isOwnNode makes its type from text.
    // The parent test there then drops a node of the same type elsewhere in the tree.
    if (!writingRange && tree.hasType(nodeTypeId()) && isOwnNode(tree))
    {
        // A name or colour leaves the ranges as they are: the mirrors need no
        // read of all 192 route properties, only the notice.
        if (isRouteProperty(property))
            readRanges(tree);
        else if (onRangesChanged)
            onRangesChanged();
    }
}

void Tembra3MacroState::valueTreeChildAdded(juce::ValueTree&, juce::ValueTree& child)
{
    if (child.hasType(nodeTypeId()) && isOwnNode(child))
        refreshRangesFromValueTree();
}

void Tembra3MacroState::valueTreeChildRemoved(juce::ValueTree& parent, juce::ValueTree& child, int)
{
    // By now the child has lost its parent, so isOwnNode would fail; the former parent is compared
    // instead.
    if (child.hasType(nodeTypeId()) && parent == state)
        refreshRangesFromValueTree();
}

juce::String Tembra3MacroState::macroRouteEnabledProperty(int route)
{
    return "route" + juce::String(route + 1) + "Enabled";
}

juce::String Tembra3MacroState::macroRouteMinProperty(int route)
{
    return "route" + juce::String(route + 1) + "Min";
}

juce::String Tembra3MacroState::macroRouteMaxProperty(int route)
{
    return "route" + juce::String(route + 1) + "Max";
}

juce::String Tembra3MacroState::defaultName(int macro)
{
    // Out-of-range numbers take the nearest macro: -1 gives "Macro 1", 20 gives "Macro 8".
    return "Macro " + juce::String(clampMacro(macro) + 1);
}

juce::ValueTree Tembra3MacroState::getOrCreateMacro20State()
{
    auto node = state.getChildWithName(nodeTypeId());
    if (node.isValid())
        return node;
    // The node is filled while detached, so its 208 properties (16 for macros, 192 for routes)
    // reach the listener as one child-added call at the append. No undo manager is passed: undoing
    // the first edit brings back the default value but leaves the node in place.
    node = juce::ValueTree(nodeTypeId());
    for (int m = 0; m < macroCount; ++m)
    {
        node.setProperty(nameKey(m), defaultName(m), nullptr);
        node.setProperty(colourKey(m), m, nullptr);
    }
    const auto& keys = routeKeys();
    for (size_t r = 0; r < (size_t) routeCount; ++r)
    {
        node.setProperty(keys.enabled[r], false, nullptr);
        node.setProperty(keys.minimum[r], 0.0, nullptr);
        node.setProperty(keys.maximum[r], 0.0, nullptr);
    }
    state.appendChild(node, nullptr);
    return node;
}

void Tembra3MacroState::restoreMacro20StateFromValueTree()
{
    auto node = getOrCreateMacro20State();
    for (int m = 0; m < macroCount; ++m)
    {
        // Only names and colours are completed. Missing route properties need no filling, since
        // readRanges takes them as off, 0 and 0.
        if (!node.hasProperty(nameKey(m)))
            node.setProperty(nameKey(m), defaultName(m), nullptr);
        if (!node.hasProperty(colourKey(m)))
            node.setProperty(colourKey(m), m, nullptr);
    }
    readRanges(node);
}

void Tembra3MacroState::refreshRangesFromValueTree()
{
    // Without a node this passes an invalid tree, and readRanges then gives every route a default
    // range.
    readRanges(state.getChildWithName(nodeTypeId()));
}

void Tembra3MacroState::readRanges(const juce::ValueTree& node) noexcept
{
    const auto& keys = routeKeys();
    for (int r = 0; r < routeCount; ++r)
    {
        MacroRouteRange range;
        const auto k = (size_t) r;
        if (node.isValid())
        {
            // The limits apply to the mirror alone: a stored maximum of 1.7 is mirrored as 1 and
            // stays 1.7 in the tree.
            range.enabled = (bool) node.getProperty(keys.enabled[k], false);
            range.minimum = clampUnit((double) node.getProperty(keys.minimum[k], 0.0));
            range.maximum = clampUnit((double) node.getProperty(keys.maximum[k], 0.0));
        }
        storeMirror(r, range);
    }
    // Sent after the loop, so the receiver finds all 64 routes updated. An empty function must be
    // skipped: calling it throws, and this method is noexcept.
    if (onRangesChanged)
        onRangesChanged();
}

void Tembra3MacroState::storeMirror(int route, const MacroRouteRange& range) noexcept
{
    // The index is used as given; callers pass 0 to 63, from a loop or already clamped.
    const auto k = (size_t) route;
    rangeEnabled[k].store(range.enabled, std::memory_order_relaxed);
    rangeMinimum[k].store(range.minimum, std::memory_order_relaxed);
    rangeMaximum[k].store(range.maximum, std::memory_order_relaxed);
}

MacroRouteRange Tembra3MacroState::getMacroRouteRange(int route) const noexcept
{
    const auto k = (size_t) clampRoute(route);
    return { rangeEnabled[k].load(std::memory_order_relaxed), rangeMinimum[k].load(std::memory_order_relaxed),
             rangeMaximum[k].load(std::memory_order_relaxed) };
}

juce::String Tembra3MacroState::getMacroName(int macro) const
{
    macro = clampMacro(macro);
    // Reading never creates the node; without one the default name is the answer.
    const auto node = state.getChildWithName(nodeTypeId());
    if (!node.isValid())
        return defaultName(macro);
    return tidyName(node.getProperty(nameKey(macro), defaultName(macro)).toString(), macro);
}

void Tembra3MacroState::setMacroName(int macro, const juce::String& name)
{
    macro = clampMacro(macro);
    // A blank name is stored as the default one. The write comes back through the listener, which
    // sends the notice without re-reading the ranges.
    getOrCreateMacro20State().setProperty(nameKey(macro), tidyName(name, macro), &undo);
}

int Tembra3MacroState::getMacroColourIndex(int macro) const
{
    macro = clampMacro(macro);
    const auto node = state.getChildWithName(nodeTypeId());
    if (!node.isValid())
        return macro;
    // A stored 12 reads as 7, and a missing colour as the macro's own index.
    return juce::jlimit(0, macroCount - 1, (int) node.getProperty(colourKey(macro), macro));
}

void Tembra3MacroState::setMacroColourIndex(int macro, int colour)
{
    macro = clampMacro(macro);
    getOrCreateMacro20State().setProperty(colourKey(macro), juce::jlimit(0, macroCount - 1, colour), &undo);
}

void Tembra3MacroState::setMacroRouteRange(int route, float minimum, float maximum, bool enabled)
{
    route = clampRoute(route);
    const MacroRouteRange range { enabled, clampUnit(minimum), clampUnit(maximum) };
    // A node made here first resets every route's mirror to the node (its
    // child-added callback); the route written takes its range after the writes.
    auto node = getOrCreateMacro20State();
    {
        // The flag falls back when the inner block ends and silences only this object's listener.
        // During undo or redo it is clear, so the listener re-reads the ranges then.
        const juce::ScopedValueSetter<bool> writing(writingRange, true);
        node.setProperty(macroRouteEnabledProperty(route), range.enabled, &undo);
        // Float to double and back is exact, so a later re-read yields the same value the mirror
        // gets below.
        node.setProperty(macroRouteMinProperty(route), (double) range.minimum, &undo);
        node.setProperty(macroRouteMaxProperty(route), (double) range.maximum, &undo);
    }
    storeMirror(route, range);
    if (onRangesChanged)
        onRangesChanged();
}
