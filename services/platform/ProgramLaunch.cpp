/*
 * Starts programs through posix_spawnp with an argument vector and the current environment.
 * runProgram builds on spawnProgram by putting the program's path first and then waiting for the
 * child, and openWithDesktop runs xdg-open that way. A caller of spawnProgram alone has to reap
 * the child itself.
 */
#include "services/platform/ProgramLaunch.h"

#include <cerrno>
#include <spawn.h>
#include <sys/wait.h>

#include <string>
#include <vector>

extern char** environ;

namespace tembra::platform
{
int spawnProgram(const juce::StringArray& arguments)
{
    if (arguments.isEmpty())
        return -1;
    std::vector<std::string> texts;
    for (const auto& argument : arguments)
        texts.push_back(argument.toStdString());
    std::vector<char*> argv;
    // Pointers are taken only after texts is complete, since its growth can move the strings.
    for (auto& text : texts)
        argv.push_back(text.data());
    argv.push_back(nullptr);
    pid_t child = 0;
    if (::posix_spawnp(&child, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        return -1;
    return static_cast<int>(child);
}

bool runProgram(const juce::File& program, const juce::StringArray& arguments)
{
    if (!juce::File::isAbsolutePath(program.getFullPathName()) || !program.existsAsFile())
        return false;
    juce::StringArray all(program.getFullPathName());
    all.addArray(arguments);
    const auto child = static_cast<pid_t>(spawnProgram(all));
    if (child < 0)
        return false;
    int status = 0;
    while (::waitpid(child, &status, 0) < 0)
        if (errno != EINTR)
            return false;
    // A child ended by a signal gives false.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool openWithDesktop(const juce::File& file)
{
    return file.existsAsFile() && runProgram(juce::File("/usr/bin/xdg-open"), { file.getFullPathName() });
}
} // namespace tembra::platform
