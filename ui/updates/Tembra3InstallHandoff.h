// Before an installer may run, the current sound is saved to a recovery
// file and checked: written to a temporary file beside the target, its
// SHA-256 compared with the bytes in memory, then moved over the target in
// one rename. Only then is the hand-off armed; the editor disarms it when the
// service reports the launch. [message]
#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>

struct Tembra3InstallHandoff
{
    bool armed = false;
    std::uint64_t launchesBefore = 0;

    bool prepare(bool standalone, const juce::MemoryBlock& state, const juce::File& target, std::uint64_t launches);

    // The recovery file in an Updates folder.
    static juce::File recoveryFile(const juce::File& updatesFolder)
    {
        return updatesFolder.getChildFile("Recovery").getChildFile("Before-update.tembra3-state");
    }
    static constexpr const char* failureMessage = "Could not save the current sound. Save it manually before installing.";
};
