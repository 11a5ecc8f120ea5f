// Which controls the animated accent reaches: for each control the
// look-and-feel draws, whether its latest drawing read the breathing accent.
// An accent publish repaints only those (and every control whose drawing is
// not known): a plain button or an idle combo box draws the same pixels
// whatever the accent's phase. [message]
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <unordered_map>

namespace tembra::ui::accentuse
{
namespace detail
{
struct Entry
{
    juce::Component::SafePointer<juce::Component> control;
    bool used = false;
};

inline std::unordered_map<const juce::Component*, Entry>& entries()
{
    static std::unordered_map<const juce::Component*, Entry> map;
    return map;
}

inline int& unmarkedDepth()
{
    static int depth = 0;
    return depth;
}

inline Entry& entry(const juce::Component& control)
{
    auto& map = entries();
    // Controls that are gone leave their entries; drop them now and then.
    if (map.size() > 4096)
        for (auto it = map.begin(); it != map.end();)
            it = it->second.control == nullptr ? map.erase(it) : std::next(it);
    auto& e = map[&control];
    if (e.control.getComponent() != &control)
        e = { const_cast<juce::Component*>(&control), false };
    return e;
}
} // namespace detail

// A drawing of the control starts: it has read nothing animated yet.
inline void beginDrawing(const juce::Component& control)
{
    detail::entry(control).used = false;
}

// The control's drawing reads the animated accent.
inline void used(const juce::Component& control)
{
    if (detail::unmarkedDepth() == 0)
        detail::entry(control).used = true;
}

// While one lives, reading the accent marks nothing: for a colour a drawing
// takes up front but puts on screen only through fills that mark on their own.
struct Unmarked
{
    Unmarked() { ++detail::unmarkedDepth(); }
    ~Unmarked() { --detail::unmarkedDepth(); }
    Unmarked(const Unmarked&) = delete;
    Unmarked& operator=(const Unmarked&) = delete;
};

// False only when the control's latest drawing is known and read no animated
// accent; a control at an address another control had counts as unknown.
inline bool drewAnimatedAccent(const juce::Component& control)
{
    const auto& map = detail::entries();
    const auto it = map.find(&control);
    return it == map.end() || it->second.control.getComponent() != &control || it->second.used;
}

namespace detail
{
inline void collect(const juce::Component& host, const juce::Component& component, juce::Rectangle<int> clip,
                    juce::RectangleList<int>& areas)
{
    for (auto* child : component.getChildren())
    {
        if (!child->isVisible())
            continue;
        const auto bounds = host.getLocalArea(child, child->getLocalBounds()).getIntersection(clip);
        if (bounds.isEmpty())
            continue;
        const bool slider = dynamic_cast<juce::Slider*>(child) != nullptr;
        const bool accented = slider || dynamic_cast<juce::Button*>(child) != nullptr
                              || dynamic_cast<juce::ScrollBar*>(child) != nullptr
                              || dynamic_cast<juce::ComboBox*>(child) != nullptr;
        if (accented && child->isEnabled() && (slider || !child->getProperties().contains("accentRole"))
            && drewAnimatedAccent(*child))
            areas.addWithoutMerging(bounds);
        collect(host, *child, bounds, areas);
    }
}
} // namespace detail

// What an accent publish repaints, in the host's coordinates and clipped by
// every parent: the visible, enabled sliders, and buttons, scroll bars and
// combo boxes without an accent role of their own, whose latest drawing read
// the accent or is not known. The walk descends only into visible components.
inline juce::RectangleList<int> accentedAreas(const juce::Component& host)
{
    juce::RectangleList<int> areas;
    detail::collect(host, host, host.getLocalBounds(), areas);
    return areas;
}
} // namespace tembra::ui::accentuse
