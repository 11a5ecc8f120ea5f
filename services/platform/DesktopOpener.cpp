#include "services/platform/DesktopOpener.h"

#include <spawn.h>
#include <sys/wait.h>

#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace tembra::platform
{
namespace
{
bool spawnDetached(const juce::StringArray& arguments)
{
    if (arguments.isEmpty())
        return false;
    std::vector<std::string> storage;
    for (const auto& argument : arguments)
        storage.push_back(argument.toStdString());
    std::vector<char*> argv;
    for (auto& s : storage)
        argv.push_back(s.data());
    argv.push_back(nullptr);
    pid_t child = 0;
    if (::posix_spawnp(&child, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        return false;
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
