// Points the user data folder (TEMBRA3_USER_DATA_ROOT) at a fresh scratch
// folder for the lifetime of the object, then restores it and removes the folder.
#pragma once

#include <juce_core/juce_core.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace tembra::test
{
class ScratchUserDataFolder
{
public:
    ScratchUserDataFolder()
        : root(juce::File::getSpecialLocation(juce::File::tempDirectory)
                   .getChildFile("tembra3-scratch-" + juce::Uuid().toString()))
    {
        root.createDirectory();
        if (const char* old = std::getenv(variable))
            previous = old;
        setenv(variable, root.getFullPathName().toRawUTF8(), 1);
    }
    ~ScratchUserDataFolder()
    {
        if (previous)
            setenv(variable, previous->c_str(), 1);
        else
            unsetenv(variable);
        root.deleteRecursively();
    }

    const juce::File& folder() const noexcept { return root; }
    juce::File presetRoot() const { return root.getChildFile("Presets"); }

private:
    static constexpr const char* variable = "TEMBRA3_USER_DATA_ROOT";
    juce::File root;
    std::optional<std::string> previous;
};
} // namespace tembra::test
