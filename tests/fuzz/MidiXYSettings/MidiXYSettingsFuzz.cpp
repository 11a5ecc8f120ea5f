// Any bytes as "MidiXY.xml": a set-up whose packed axes read back unchanged
// through the file form and whose outputs stay within 0..1, or nothing.
#include "plugin/state/Tembra3MidiXYSettings.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto tree = tembra::midixy::readSettingsBytes(data, size);
    tembra::MidiXYController::Config config;
    if (!tembra::midixy::fromTree(tree, config))
        return 0;
    tembra::MidiXYController controller;
    controller.configure(config);
    const auto stored = controller.config();
    // What the controller keeps survives its own file form.
    tembra::MidiXYController::Config again;
    const auto text = tembra::midixy::toFileText(tembra::midixy::toTree(stored));
    if (!tembra::midixy::fromTree(tembra::midixy::readSettingsBytes(text.toRawUTF8(), text.getNumBytesAsUTF8()), again))
        std::abort();
    tembra::MidiXYController reloaded;
    reloaded.configure(again);
    // (A range within one step of the 0.001 floor may fall back to 0..1.)
    auto same = [](const tembra::MidiXYController::Axis& a, const tembra::MidiXYController::Axis& b) {
        return a == b || b.maximum - b.minimum < 0.0011f;
    };
    if (!same(reloaded.axis(0), stored.x) || !same(reloaded.axis(1), stored.y))
        std::abort();
    for (int v = 0; v < 128; v += 31)
    {
        const auto r = controller.process(tembra::MidiXYController::Message::controllerChange, 1 + v % 16, v, v);
        if (((r.flags & 1u) != 0 && !(r.x >= 0.0f && r.x <= 1.0f)) || ((r.flags & 2u) != 0 && !(r.y >= 0.0f && r.y <= 1.0f)))
            std::abort();
    }
    return 0;
}
