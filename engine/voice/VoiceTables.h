// The voice's shared tables: the catalogue rows its graph, filters, control
// block and intake read, and the source shaper curves. Voice's constructor
// builds them all (once per process, thread-safe), so that no block does.
#pragma once

namespace tembra
{
// [message] Every one of them.
void prepareVoiceTables() noexcept;

// [message] One room's rows each (VoiceGraph, VoiceFilterSetup, VoiceControl, VoiceIntake).
void prepareVoiceGraphRows() noexcept;
void prepareVoiceFilterRows() noexcept;
void prepareVoiceControlRows() noexcept;
void prepareVoiceIntakeRows() noexcept;
} // namespace tembra
