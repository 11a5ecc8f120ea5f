// One row of the FX RACK page's chain: an occupied slot with its position
// number, name, family, power state and drag grip. A click selects the slot;
// a drag of 6 units or more drags the row ("tembra-fx-slot:" + slot) through
// the enclosing drag-and-drop container, and a drop on another row reports
// (from, to, after) to the page, which decides the move. Message thread.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

class Tembra3FxSlotRow : public juce::TextButton, public juce::DragAndDropTarget
{
public:
    using MoveReceiver = std::function<void(int fromSlot, int toSlot, bool after)>;

    explicit Tembra3FxSlotRow(int slot, MoveReceiver onMove = {});
    ~Tembra3FxSlotRow() override;

    // The source slot a drag description names, or -1.
    static int sourceSlot(const SourceDetails& details);

    int getSlot() const noexcept { return slot; }
    bool isDropHighlighted() const noexcept { return dropHighlight; }
    bool isDropAfter() const noexcept { return dropAfter; }
    bool isDragging() const noexcept { return dragging; }

    // Written by the page's refresh.
    int position = -1; // index in the active chain; drops are ignored while -1
    bool powered = true;
    bool showsControls = false;
    MoveReceiver onMove;

    void mouseDown(const juce::MouseEvent& event) override;
    void mouseDrag(const juce::MouseEvent& event) override;
    void mouseUp(const juce::MouseEvent& event) override;
    void paintButton(juce::Graphics& g, bool highlighted, bool down) override;

    bool isInterestedInDragSource(const SourceDetails& details) override;
    void itemDragEnter(const SourceDetails& details) override;
    void itemDragMove(const SourceDetails& details) override;
    void itemDragExit(const SourceDetails& details) override;
    void itemDropped(const SourceDetails& details) override;

    static constexpr const char* dragPrefix = "tembra-fx-slot:";
    static constexpr int dragThreshold = 6;

private:
    void updateHover(const SourceDetails& details);

    const int slot;
    bool dragging = false;
    bool dropHighlight = false;
    bool dropAfter = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(Tembra3FxSlotRow)
};
