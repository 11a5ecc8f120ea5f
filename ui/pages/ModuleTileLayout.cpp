// Where the 24 module visual tiles sit on their pages (rectangles in each
// tile's parent). Tiles are placed only once they exist.
#include "ui/pages/ModulationPage.h"
#include "ui/pages/PerformanceArpPages.h"

namespace tembra::ui::pages
{
void layoutModuleTiles(const std::array<juce::Component*, 24>& tiles)
{
    if (tiles[0] == nullptr)
        return;
    auto set = [&tiles](int slot, Rect bounds) {
        if (auto* tile = tiles[static_cast<size_t>(slot)])
            tile->setBounds(bounds);
    };
    for (int slot : { 0, 1, 2 }) // the signal-flow tile stays off VECTOR / MOTION
        if (auto* tile = tiles[static_cast<size_t>(slot)])
            tile->setVisible(false);
    set(2, { 530, 765, 1050, 120 });
    for (int k = 0; k < 4; ++k)
        set(3 + k, { 182 + 380 * k, 482, 190, 145 });
    set(7, { 1128, 720, 420, 115 });
    set(8, { 20, 110, 1000, 525 });
    set(9, { 1052, 448, 506, 170 });
    const Rect lfoTiles[] = { { 34, 154, 310, 182 }, { 824, 154, 310, 182 }, { 34, 524, 310, 182 }, { 824, 524, 310, 182 } };
    for (int k = 0; k < 4; ++k)
    {
        set(10 + k, lfoTiles[k]);
        set(20 + k, lfoTiles[k]);
    }
    set(14, { 142, 758, 1400, 25 });
    set(15, { 34, 574, 282, 172 });
    const int envelopeSlots[] = { 19, 16, 17, 18 };
    for (int e = 0; e < 4; ++e)
    {
        const auto s = ModulationPage::envelopeSections[static_cast<size_t>(e)];
        set(envelopeSlots[e], { s.getX() + 14, s.getY() + 44, s.getWidth() - 28, 132 });
    }
}
} // namespace tembra::ui::pages
