// Settings of one character filter's eight-node graphic filter: four frames of
// eight nodes that the morph control blends between. Plain record inside the
// filter pair parameters; the graphic filter clamps on use.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>

namespace tembra
{
struct GraphicFilterParameters
{
    static constexpr int numFrames = 4;
    static constexpr int numNodes = 8;

    struct Node
    {
        bool enabled;
        float position;   // 0..1 along the frequency axis
        float strength;   // 0..1
        std::int32_t kind;
    };

    struct Frame
    {
        std::array<Node, numNodes> nodes;
        float gain;       // 0..1
    };

    bool enabled;
    float morph;          // 0..1 across the four frames
    std::array<Frame, numFrames> frames;

    // Clears the whole record (padding included, so records compare byte for
    // byte) and writes the defaults: every node off at 0.5 / 0.5, kind 6;
    // every frame gain 0.5.
    GraphicFilterParameters() noexcept
    {
        std::memset(static_cast<void*>(this), 0, sizeof(*this));
        for (auto& frame : frames)
        {
            for (auto& node : frame.nodes)
            {
                node.position = 0.5f;
                node.strength = 0.5f;
                node.kind = 6;
            }
            frame.gain = 0.5f;
        }
    }
};

using GraphicFilterNode = GraphicFilterParameters::Node;
using GraphicFilterFrame = GraphicFilterParameters::Frame;
} // namespace tembra
