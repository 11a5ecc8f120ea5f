// Coverage masks of a control's shapes, kept at device resolution so a
// repaint whose brush changed (the breathing accent) fills the same shapes
// without flattening, stroking and scan-converting their paths again.
//
// Each slot holds one fill call's coverage: the path that call would fill,
// scanned under the device transform exactly as the renderer scans it, its
// levels written into a single-channel image. A later paint sets its brush
// and fills through the mask, which gives the levels the path's own fill
// would, bit for bit. A slot scans again when its key (everything the
// shape's path is made from) or the device transform move. Anything but the
// software renderer, a rotated or skewed transform, or a drawing that is
// not one fill, draws directly. [message]
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <cmath>
#include <cstring>
#include <unordered_map>
#include <vector>

namespace tembra::ui::shapemasks
{
// What a shape's path is made from, compared bit for bit.
using Key = std::array<float, 8>;

namespace detail
{
// The renderer's current state: its device transform, and a place to set
// it aside while a mask clips in device pixels.
struct RendererAccess : juce::LowLevelGraphicsSoftwareRenderer
{
    static juce::RenderingHelpers::SoftwareRendererSavedState& state(juce::LowLevelGraphicsSoftwareRenderer& renderer)
    {
        auto member = &RendererAccess::stack;
        return *(renderer.*member).operator->();
    }
};

struct Slot
{
    Key key {};
    juce::AffineTransform device;
    float accuracy = 0.0f;
    juce::Image mask;
    juce::Rectangle<int> area; // the mask's device pixels
    juce::Rectangle<int> used; // the mask's pixels that cover anything
    juce::Image shown;         // those pixels
};

// Takes the one path a drawing fills (strokes arrive as their outlines,
// made at the device's pixel scale as the renderer makes them).
class PathRecorder : public juce::LowLevelGraphicsContext
{
public:
    explicit PathRecorder(float pixelScale) : scale(pixelScale) {}
    int fills = 0;
    juce::Path path;
    juce::AffineTransform transform;

    bool isVectorDevice() const override { return false; }
    void setOrigin(juce::Point<int>) override { ++fills; }
    void addTransform(const juce::AffineTransform&) override { ++fills; }
    float getPhysicalPixelScaleFactor() override { return scale; }
    bool clipToRectangle(const juce::Rectangle<int>&) override { return true; }
    bool clipToRectangleList(const juce::RectangleList<int>&) override { return true; }
    void excludeClipRectangle(const juce::Rectangle<int>&) override {}
    void clipToPath(const juce::Path&, const juce::AffineTransform&) override { fills += 2; }
    void clipToImageAlpha(const juce::Image&, const juce::AffineTransform&) override { fills += 2; }
    bool clipRegionIntersects(const juce::Rectangle<int>&) override { return true; }
    juce::Rectangle<int> getClipBounds() const override { return { -(1 << 24), -(1 << 24), 1 << 25, 1 << 25 }; }
    bool isClipEmpty() const override { return false; }
    void saveState() override {}
    void restoreState() override {}
    void beginTransparencyLayer(float) override { fills += 2; }
    void endTransparencyLayer() override {}
    void setFill(const juce::FillType&) override {}
    void setOpacity(float) override {}
    void setInterpolationQuality(juce::Graphics::ResamplingQuality) override {}
    void fillRect(const juce::Rectangle<int>&, bool) override { fills += 2; }
    void fillRect(const juce::Rectangle<float>&) override { fills += 2; }
    void fillRectList(const juce::RectangleList<float>&) override { fills += 2; }
    void fillPath(const juce::Path& p, const juce::AffineTransform& t) override
    {
        path = p;
        transform = t;
        ++fills;
    }
    void drawImage(const juce::Image&, const juce::AffineTransform&) override { fills += 2; }
    void drawLine(const juce::Line<float>&) override { fills += 2; }
    void setFont(const juce::Font& f) override { font = f; }
    const juce::Font& getFont() override { return font; }
    void drawGlyph(int, const juce::AffineTransform&) override { fills += 2; }

private:
    float scale;
    juce::Font font;
};

// Writes an edge table's levels into a single-channel image whose pixel
// (0, 0) is the device pixel `origin`.
struct LevelWriter
{
    juce::Image::BitmapData& data;
    juce::Point<int> origin;
    juce::uint8* line = nullptr;

    void setEdgeTableYPos(int y) { line = data.getLinePointer(y - origin.y) - origin.x; }
    void handleEdgeTablePixel(int x, int level) const { line[x] = static_cast<juce::uint8>(level); }
    void handleEdgeTablePixelFull(int x) const { line[x] = 255; }
    void handleEdgeTableLine(int x, int width, int level) const
    {
        std::memset(line + x, level, static_cast<size_t>(width));
    }
    void handleEdgeTableLineFull(int x, int width) const { std::memset(line + x, 255, static_cast<size_t>(width)); }
};

struct Entry
{
    juce::Component::SafePointer<juce::Component> control;
    std::vector<Slot> slots;
};

inline std::unordered_map<const juce::Component*, Entry>& entries()
{
    static std::unordered_map<const juce::Component*, Entry> map;
    return map;
}

inline std::vector<Slot>& slotsOf(const juce::Component& control)
{
    auto& map = entries();
    // Controls that are gone leave their masks; drop them now and then.
    if (map.size() > 2048)
        for (auto it = map.begin(); it != map.end();)
            it = it->second.control == nullptr ? map.erase(it) : std::next(it);
    auto& e = map[&control];
    if (e.control.getComponent() != &control)
        e = { const_cast<juce::Component*>(&control), {} };
    return e.slots;
}

// The smallest rectangle of a single-channel image's non-zero pixels.
inline juce::Rectangle<int> coveredArea(const juce::Image& mask)
{
    const juce::Image::BitmapData data(mask, juce::Image::BitmapData::readOnly);
    int left = data.width, right = -1, top = data.height, bottom = -1;
    for (int y = 0; y < data.height; ++y)
    {
        const auto* line = data.getLinePointer(y);
        int first = 0;
        while (first < data.width && line[first * data.pixelStride] == 0)
            ++first;
        if (first == data.width)
            continue;
        int last = data.width - 1;
        while (line[last * data.pixelStride] == 0)
            --last;
        left = std::min(left, first);
        right = std::max(right, last);
        top = std::min(top, y);
        bottom = y;
    }
    return right < 0 ? juce::Rectangle<int>() : juce::Rectangle<int>(left, top, right - left + 1, bottom - top + 1);
}

inline int& renderCount()
{
    static int count = 0;
    return count;
}

inline bool& enabledFlag()
{
    static bool enabled = true;
    return enabled;
}
} // namespace detail

// Off, every shape draws directly (tests compare the two).
inline void setEnabled(bool enabled) { detail::enabledFlag() = enabled; }

// Times a mask was drawn afresh (for tests).
inline int maskRenders() noexcept { return detail::renderCount(); }
// Drops every kept mask (a skin change keeps them right; memory only).
inline void clear() { detail::entries().clear(); }

// Fills, with `g`'s current brush, the one shape `draw` makes (a single fill
// or stroke call on the Graphics it is given, which must not set a brush).
// `slot` numbers the control's shapes; `area` bounds the shape in the
// control's coordinates.
template <typename Draw>
void fill(juce::Graphics& g, const juce::Component& control, int slot, const Key& key, juce::Rectangle<float> area,
          Draw&& draw)
{
    auto* software = dynamic_cast<juce::LowLevelGraphicsSoftwareRenderer*>(&g.getInternalContext());
    if (software == nullptr || !detail::enabledFlag() || slot < 0 || slot > 63 || area.isEmpty())
    {
        draw(g);
        return;
    }
    auto& state = detail::RendererAccess::state(*software);
    if (state.clip == nullptr)
        return;
    const auto device = state.transform.getTransformWith({});
    if (device.mat01 != 0.0f || device.mat10 != 0.0f || !(device.mat00 > 0.0f) || !(device.mat11 > 0.0f)
        || !std::isfinite(device.mat02) || !std::isfinite(device.mat12) || !(std::abs(device.mat02) < 1.0e6f)
        || !(std::abs(device.mat12) < 1.0e6f))
    {
        draw(g);
        return;
    }
    const auto deviceArea = area.transformedBy(device).getSmallestIntegerContainer().expanded(1);
    if (deviceArea.getWidth() * deviceArea.getHeight() > 1 << 20)
    {
        draw(g);
        return;
    }
    const float accuracy = software->getPhysicalPixelScaleFactor();

    auto& slots = detail::slotsOf(control);
    if (slots.size() <= static_cast<size_t>(slot))
        slots.resize(static_cast<size_t>(slot) + 1);
    auto& s = slots[static_cast<size_t>(slot)];
    if (!s.mask.isValid() || std::memcmp(s.key.data(), key.data(), sizeof(Key)) != 0 || s.device != device
        || s.accuracy != accuracy || s.area != deviceArea)
    {
        detail::PathRecorder recorder(accuracy);
        {
            juce::Graphics recording(recorder);
            draw(recording);
        }
        if (recorder.fills != 1)
        {
            s = {};
            draw(g);
            return;
        }
        // The renderer's own scan: the same path under the same transform.
        const juce::EdgeTable scan(deviceArea, recorder.path, state.transform.getTransformWith(recorder.transform));
        s.mask = juce::Image(juce::Image::SingleChannel, deviceArea.getWidth(), deviceArea.getHeight(), true,
                             juce::SoftwareImageType());
        {
            juce::Image::BitmapData data(s.mask, juce::Image::BitmapData::writeOnly);
            detail::LevelWriter writer { data, deviceArea.getPosition() };
            scan.iterate(writer);
        }
        s.used = detail::coveredArea(s.mask);
        s.shown = s.used.isEmpty() ? juce::Image() : s.mask.getClippedImage(s.used);
        s.key = key;
        s.device = device;
        s.accuracy = accuracy;
        s.area = deviceArea;
        ++detail::renderCount();
    }
    if (s.used.isEmpty())
        return;

    // The mask clips in device pixels, under the device transform set aside
    // for that step only; the fill then runs under the control's transform
    // with its brush, as the path's own fill would.
    const auto shownArea = s.used + s.area.getPosition();
    auto& context = g.getInternalContext();
    context.saveState();
    {
        auto& current = detail::RendererAccess::state(*software);
        const auto kept = current.transform;
        current.transform = {};
        const bool visible = context.clipToRectangle(shownArea);
        if (visible)
        {
            context.setInterpolationQuality(juce::Graphics::lowResamplingQuality);
            context.clipToImageAlpha(s.shown, juce::AffineTransform::translation(static_cast<float>(shownArea.getX()),
                                                                                  static_cast<float>(shownArea.getY())));
        }
        current.transform = kept;
        if (visible && !context.isClipEmpty())
            g.fillAll();
    }
    context.restoreState();
}
} // namespace tembra::ui::shapemasks
