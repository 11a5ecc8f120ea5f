#include "services/platform/ProgramLaunch.h"

#include <spawn.h>
#include <sys/wait.h>

#include <string>
#include <vector>

extern char** environ;

namespace tembra::platform
{
bool runProgram(const juce::File& program, const juce::StringArray& arguments)
{
    if (!juce::File::isAbsolutePath(program.getFullPathName()) || !program.existsAsFile())
        return false;
    std::vector<std::string> texts;
    texts.push_back(program.getFullPathName().toStdString());
    for (const auto& argument : arguments)
        texts.push_back(argument.toStdString());
    std::vector<char*> argv;
    for (auto& text : texts)
        argv.push_back(text.data());
    argv.push_back(nullptr);

    pid_t child = 0;
    if (::posix_spawn(&child, texts.front().c_str(), nullptr, nullptr, argv.data(), environ) != 0)
        return false;
    int status = 0;
    while (::waitpid(child, &status, 0) < 0)
        if (errno != EINTR)
            return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool openWithDesktop(const juce::File& file)
{
    return file.existsAsFile() && runProgram(juce::File("/usr/bin/xdg-open"), { file.getFullPathName() });
}
} // namespace tembra::platform
