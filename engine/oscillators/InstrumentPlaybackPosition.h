// Where an oscillator's sampled instrument is playing: the region and the
// position within it. The editor's visual tick hands one per oscillator to
// the source panels.
#pragma once

namespace tembra
{
struct InstrumentPlaybackPosition
{
    int region = -1;        // -1 while nothing plays
    float position = 0.0f;  // 0..1 within the region
};
} // namespace tembra
