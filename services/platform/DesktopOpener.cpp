/*
 * Opens an existing folder by building an argument list and passing it to the given launcher, or
 * else to a spawner that does not wait for the program.
 */
#include "services/platform/DesktopOpener.h"
#include "services/platform/ProgramLaunch.h"

#include <sys/wait.h>

#include <thread>

namespace tembra::platform
{
namespace
{
bool spawnDetached(const juce::StringArray& arguments)
{
    const auto child = static_cast<pid_t>(spawnProgram(arguments));
    if (child < 0)
        return false;
    // Someone must wait for the child or it stays a zombie; a detached thread does so without
    // blocking the caller.
    std::thread([child] {
        int status = 0;
        ::waitpid(child, &status, 0);
    }).detach();
    return true;
}
} // namespace

juce::StringArray folderOpenerArguments(const juce::File& folder)
{
    return { "xdg-open", folder.getFullPathName() };
}

bool openFolderInFileBrowser(const juce::File& folder, const ProgramLauncher& launcher)
{
    if (!folder.isDirectory())
        return false;
    const auto arguments = folderOpenerArguments(folder);
    return launcher ? launcher(arguments) : spawnDetached(arguments);
}
} // namespace tembra::platform
