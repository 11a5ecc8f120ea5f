// The wavetable index a library constructor takes from the process's last
// full refresh while none of the folders and files it was made from changed
// (Tembra3WavetableLibrary.cpp). [any]
#pragma once

namespace tembra::content
{
// How many libraries of this process took the kept index instead of a refresh.
int keptWavetableIndexTakes() noexcept;
} // namespace tembra::content
