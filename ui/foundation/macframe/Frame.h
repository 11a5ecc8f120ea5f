// A recorded paint: the drawing calls of one paint pass, kept as closures in
// order, with the pixel size to replay them at and an optional base image.
// Frames are built on the message thread (by a Recorder) and replayed by
// Frame::render on any thread: everything an operation refers to is a copy or
// an immutable snapshot, so a frame handed to a worker needs no lock.
#pragma once

#include <juce_graphics/juce_graphics.h>

#include <functional>
#include <vector>

namespace tembra::ui::macframe
{

// True on the message thread while the asynchronous renderer records an
// editor's paint. Paint code that builds off-screen images reads it to choose
// DeferredType images (rasterised later, on the worker) over ordinary ones.
extern thread_local bool recording;

struct Frame
{
    using Operation = std::function<void(juce::LowLevelGraphicsContext&)>;

    int width = 0;
    int height = 0;
    bool software = false; // software image instead of the platform's native one
    juce::Image base;      // drawn first, at the origin, unscaled
    std::vector<Operation> operations;

    // [any] Replays the frame into a new ARGB image of width x height.
    juce::Image render() const;
};

} // namespace tembra::ui::macframe
