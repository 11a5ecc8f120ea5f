// Opens a folder in the desktop's file browser. The path is handed to the
// desktop opener as one argument of an argument vector, never through a
// shell, so no character of a path can be read as a command.
#pragma once

#include <juce_core/juce_core.h>

#include <functional>

namespace tembra::platform
{
// Starts a program from an argument vector without waiting for it; true when it started.
using ProgramLauncher = std::function<bool(const juce::StringArray& arguments)>;

// { "xdg-open", <full path> }
juce::StringArray folderOpenerArguments(const juce::File& folder);

// Launches the opener for an existing folder (the default launcher spawns it
// and reaps it on a detached thread). [message]
bool openFolderInFileBrowser(const juce::File& folder, const ProgramLauncher& launcher = {});
} // namespace tembra::platform
