// A diagnostics folder in a scratch user data folder, and readers of what a
// service left there.
#pragma once

#include "services/diagnostics/DiagnosticService.h"
#include "tests/support/ScratchUserDataFolder.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

namespace tembra::test
{
struct DiagnosticFolder : ::testing::Test
{
    ScratchUserDataFolder scratch;
    juce::File folder = scratch.folder().getChildFile("Diagnostics");

    // A session text with a modification time `minutesAgo` in the past.
    juce::File sessionText(int index, int minutesAgo, const juce::String& ending = ".log", const juce::String& text = "x")
    {
        folder.createDirectory();
        const auto name = "20260101-0000" + juce::String(index).paddedLeft('0', 2) + "-4242-0000abcd" + ending;
        const auto file = folder.getChildFile(name);
        file.replaceWithText(text);
        file.setLastModificationTime(juce::Time::getCurrentTime() - juce::RelativeTime::minutes(minutesAgo));
        return file;
    }

    static juce::String bytesOf(const juce::File& file)
    {
        juce::MemoryBlock block;
        file.loadFileAsData(block);
        return block.toString();
    }

    // A process ID that no longer runs: a child that ended and was reaped.
    static int endedProcessId()
    {
        const pid_t child = ::fork();
        if (child == 0)
            ::_exit(0);
        int status = 0;
        ::waitpid(child, &status, 0);
        return (int) child;
    }
};
} // namespace tembra::test
