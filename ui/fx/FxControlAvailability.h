// Whether a catalogue control of an effect type is in use in a mode: many
// controls only matter in some modes (a reverb's spring controls, a delay's
// second tap). Out-of-range types, modes and controls are never in use.
// Pure functions of the catalogue; any thread.
#pragma once

namespace tembra
{
// Main control `control` (index into the type's main table) in `mode`.
bool fxMainControlAvailable(int type, int mode, int control);
// Detail control `control` (index into the type's detail table) in `mode`.
bool fxDetailControlAvailable(int type, int mode, int control);
} // namespace tembra
