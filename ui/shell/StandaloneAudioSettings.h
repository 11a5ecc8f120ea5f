// The standalone application's audio and MIDI device settings. The framework
// opens them from its window's title bar; with that bar hidden the OPTIONS
// menu reaches them through these. [message]
#pragma once

namespace tembra::ui::standalone
{
// True inside the standalone application's window.
bool canOpenAudioSettings();
// Opens the device settings dialog; false when not in the standalone application.
bool openAudioSettings();
} // namespace tembra::ui::standalone
