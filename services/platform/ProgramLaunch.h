// Starts a program with an argument vector: no shell ever sees the
// arguments, so file names with spaces, quotes or shell syntax reach the
// program exactly as they are.
#pragma once

#include <juce_core/juce_core.h>

namespace tembra::platform
{
// Starts arguments[0] (looked up on PATH when it holds no slash) with the
// rest as its arguments, without waiting; the child's process id, or -1.
int spawnProgram(const juce::StringArray& arguments);

// Runs program (an absolute path) with the arguments and waits for it; true
// when it exited with status 0. [any thread but the audio thread]
bool runProgram(const juce::File& program, const juce::StringArray& arguments);

// Opens a file with the desktop's handler for it (xdg-open), the file passed
// as one argument. [any thread but the audio thread]
bool openWithDesktop(const juce::File& file);
} // namespace tembra::platform
