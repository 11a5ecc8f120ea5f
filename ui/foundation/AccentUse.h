// Which controls the animated accent reaches: for each control the
// look-and-feel draws, whether its latest drawing read the breathing accent,
// and along which lines it filled with the accent's gradient. An accent
// publish repaints only those (and every control whose drawing is not
// known): a plain button or an idle combo box draws the same pixels whatever
// the accent's phase, and a gradient's moved stop reaches only the part of
// its line between that stop's neighbours. [message]
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <cmath>
#include <limits>
#include <unordered_map>

namespace tembra::ui::accentuse
{
namespace detail
{
// A gradient fill's line, in the control's coordinates.
struct GradientLine
{
    juce::Point<float> from, to;
};

struct Entry
{
    juce::Component::SafePointer<juce::Component> control;
    bool used = false;  // read the animated accent at all
    bool whole = false; // read the breathing colour, or along more lines than kept
    std::array<GradientLine, 4> lines {};
    int numLines = 0;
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
        e = { const_cast<juce::Component*>(&control) };
    return e;
}
} // namespace detail

// A drawing of the control starts: it has read nothing animated yet.
inline void beginDrawing(const juce::Component& control)
{
    auto& e = detail::entry(control);
    e.used = false;
    e.whole = false;
    e.numLines = 0;
}

// The control's drawing reads the animated accent's breathing colour (or
// the gradient in a way no line describes): any move repaints all of it.
inline void used(const juce::Component& control)
{
    if (detail::unmarkedDepth() == 0)
    {
        auto& e = detail::entry(control);
        e.used = true;
        e.whole = true;
    }
}

// The control's drawing fills with the accent's gradient laid from `from`
// to `to` (the control's coordinates).
inline void usedGradient(const juce::Component& control, juce::Point<float> from, juce::Point<float> to)
{
    if (detail::unmarkedDepth() != 0)
        return;
    auto& e = detail::entry(control);
    e.used = true;
    if (e.whole)
        return;
    for (int i = 0; i < e.numLines; ++i)
        if (e.lines[static_cast<std::size_t>(i)].from == from && e.lines[static_cast<std::size_t>(i)].to == to)
            return;
    if (e.numLines == static_cast<int>(e.lines.size()))
    {
        e.whole = true;
        return;
    }
    e.lines[static_cast<std::size_t>(e.numLines++)] = { from, to };
}

// What moved between two publishes: the breathing colour, and the part of
// the gradient's line (as proportions, unbounded at either end past the
// first or last stop) whose colours the moved stops reach.
struct Move
{
    bool colour = false;
    bool gradient = false;
    double from = 0.0, to = 0.0;

    static Move between(const juce::ColourGradient& before, const juce::ColourGradient& after, bool colourMoved)
    {
        Move m;
        m.colour = colourMoved;
        const int n = after.getNumColours();
        if (before.getNumColours() != n || n < 2)
        {
            m.gradient = true;
            m.from = -std::numeric_limits<double>::infinity();
            m.to = std::numeric_limits<double>::infinity();
            return m;
        }
        for (int i = 0; i < n; ++i)
        {
            if (before.getColour(i) == after.getColour(i) && before.getColourPosition(i) == after.getColourPosition(i))
                continue;
            // A stop's colour reaches the colour table between its neighbours.
            const double lo = i == 0 ? -std::numeric_limits<double>::infinity()
                                     : std::min(before.getColourPosition(i - 1), after.getColourPosition(i - 1));
            const double hi = i == n - 1 ? std::numeric_limits<double>::infinity()
                                         : std::max(before.getColourPosition(i + 1), after.getColourPosition(i + 1));
            m.from = m.gradient ? std::min(m.from, lo) : lo;
            m.to = m.gradient ? std::max(m.to, hi) : hi;
            m.gradient = true;
        }
        return m;
    }
    bool any() const noexcept { return colour || gradient; }
};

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
// The part of a control (its coordinates) that a move changes: all of it
// when its drawing is unknown or read the breathing colour that moved, the
// bands its gradient lines cross where the moved stops reach, or nothing.
// The bands take two units more on either side (the colour table's rounding
// and the renderer's pixel steps).
inline juce::Rectangle<int> reached(const juce::Component& control, const Move& move)
{
    const auto all = control.getLocalBounds();
    const auto& map = entries();
    const auto it = map.find(&control);
    if (it == map.end() || it->second.control.getComponent() != &control)
        return all;
    const auto& e = it->second;
    if (!e.used)
        return {};
    if (e.whole)
        return move.any() ? all : juce::Rectangle<int>();
    if (!move.gradient)
        return {};
    constexpr float margin = 2.0f;
    const float big = 1.0e6f;
    juce::Rectangle<float> band;
    for (int i = 0; i < e.numLines; ++i)
    {
        const auto& line = e.lines[static_cast<std::size_t>(i)];
        const bool horizontal = line.from.y == line.to.y;
        const bool vertical = line.from.x == line.to.x;
        if (horizontal == vertical) // slanted or a point
            return all;
        const float a = horizontal ? line.from.x : line.from.y;
        const float d = (horizontal ? line.to.x : line.to.y) - a;
        const auto at = [&](double t) {
            if (std::isinf(t))
                return (t > 0.0) == (d > 0.0) ? big : -big;
            return static_cast<float>(a + t * d);
        };
        const float p = at(move.from), q = at(move.to);
        const float lo = std::min(p, q) - margin, hi = std::max(p, q) + margin;
        const auto r = horizontal ? juce::Rectangle<float>(lo, -big, hi - lo, 2.0f * big)
                                  : juce::Rectangle<float>(-big, lo, 2.0f * big, hi - lo);
        const auto part = r.getIntersection(all.toFloat());
        if (!part.isEmpty())
            band = band.isEmpty() ? part : band.getUnion(part);
    }
    return band.getSmallestIntegerContainer().getIntersection(all);
}
} // namespace detail

namespace detail
{
inline void collect(const juce::Component& host, const juce::Component& component, juce::Rectangle<int> clip,
                    juce::RectangleList<int>& areas, const Move* move)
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
        if (accented && child->isEnabled() && (slider || !child->getProperties().contains("accentRole")))
        {
            if (move == nullptr)
            {
                if (drewAnimatedAccent(*child))
                    areas.addWithoutMerging(bounds);
            }
            else if (const auto part = reached(*child, *move); !part.isEmpty())
            {
                const auto area = host.getLocalArea(child, part).getIntersection(clip);
                if (!area.isEmpty())
                    areas.addWithoutMerging(area);
            }
        }
        collect(host, *child, bounds, areas, move);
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
    detail::collect(host, host, host.getLocalBounds(), areas, nullptr);
    return areas;
}

// What a publish that made `move` repaints: of those controls, the parts
// their latest drawing put the moved colours in.
inline juce::RectangleList<int> movedAreas(const juce::Component& host, const Move& move)
{
    juce::RectangleList<int> areas;
    if (move.any())
        detail::collect(host, host, host.getLocalBounds(), areas, &move);
    return areas;
}
} // namespace tembra::ui::accentuse
