// Tembra3MacroState: what the eight performance macros carry besides their
// parameter values. The "Macro2State" child of the parameter state holds a
// name and a colour per macro and, per modulation-matrix route, a macro range
// (on switch, minimum, maximum in -1..1) that narrows what a macro source
// does on that route. It travels with the host state, presets and undo.
//
// The audio thread reads the 64 ranges every block while it builds the
// modulation slots and must not touch the tree, so the ranges are mirrored in
// atomics (relaxed: the three values of one route are not published together,
// and the next block sees all three). Everything else is [message].
//
// Indices are clamped, never rejected: macro 0..7, route 0..63. Setters open
// no undo transaction of their own: they join the caller's. The mirror
// follows every change of the node (undo and redo, a replaced state, a
// preset's new node), so the ranges that sound always match the stored ones.
#pragma once

#include "plugin/state/MacroRouteRange.h"

#include <juce_data_structures/juce_data_structures.h>

#include <array>
#include <atomic>
#include <functional>

class Tembra3MacroState : private juce::ValueTree::Listener
{
public:
    static constexpr int macroCount = 8;
    static constexpr int routeCount = 64;
    static constexpr int maximumNameLength = 24;
    static constexpr const char* nodeType = "Macro2State";

    // `rangesChanged` runs after a mirror write, so the processor can hand the
    // new ranges to the next block.
    Tembra3MacroState(juce::ValueTree& stateTree, juce::UndoManager& undoManager, std::function<void()> rangesChanged);
    ~Tembra3MacroState() override;

    static juce::String macroRouteEnabledProperty(int route);
    static juce::String macroRouteMinProperty(int route);
    static juce::String macroRouteMaxProperty(int route);
    static juce::String defaultName(int macro);

    // [message]
    juce::ValueTree getOrCreateMacro20State();
    void restoreMacro20StateFromValueTree();
    // Re-reads the ranges after undo or redo, without creating the node.
    void refreshRangesFromValueTree();

    juce::String getMacroName(int macro) const;
    void setMacroName(int macro, const juce::String& name);
    int getMacroColourIndex(int macro) const;
    void setMacroColourIndex(int macro, int colour);
    void setMacroRouteRange(int route, float minimum, float maximum, bool enabled);
    void clearMacroRouteRange(int route) { setMacroRouteRange(route, 0.0f, 0.0f, false); }

    // [any] The mirror; the audio thread reads it once per block.
    MacroRouteRange getMacroRouteRange(int route) const noexcept;

private:
    static int clampMacro(int macro) noexcept { return juce::jlimit(0, macroCount - 1, macro); }
    static int clampRoute(int route) noexcept { return juce::jlimit(0, routeCount - 1, route); }
    void storeMirror(int route, const MacroRouteRange& range) noexcept;
    void readRanges(const juce::ValueTree& node) noexcept;
    bool isOwnNode(const juce::ValueTree& tree) const { return tree.hasType(nodeType) && tree.getParent() == state; }

    void valueTreePropertyChanged(juce::ValueTree& tree, const juce::Identifier&) override;
    void valueTreeChildAdded(juce::ValueTree&, juce::ValueTree& child) override;
    void valueTreeChildRemoved(juce::ValueTree& parent, juce::ValueTree& child, int) override;
    void valueTreeRedirected(juce::ValueTree&) override { refreshRangesFromValueTree(); }

    juce::ValueTree& state;
    juce::UndoManager& undo;
    std::function<void()> onRangesChanged;
    // Set while setMacroRouteRange writes its own three properties: the mirror
    // takes the range once afterwards instead of re-reading every route per write.
    bool writingRange = false;

    std::array<std::atomic<bool>, routeCount> rangeEnabled {};
    std::array<std::atomic<float>, routeCount> rangeMinimum {};
    std::array<std::atomic<float>, routeCount> rangeMaximum {};

    JUCE_DECLARE_NON_COPYABLE(Tembra3MacroState)
};
