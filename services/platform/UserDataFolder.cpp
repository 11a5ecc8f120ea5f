/*
 * Works out the per-user data path from three environment values without creating anything.
 * userDataFolder reads the environment and passes the texts to userDataFolderFrom, which holds the
 * rule and can be called with chosen values.
 */
#include "services/platform/UserDataFolder.h"

#include <cstdlib>

namespace tembra::platform
{
namespace
{
juce::String environment(const char* name)
{
    const char* value = std::getenv(name);
    // An unset variable becomes an empty string, which absolute rejects just like a relative path.
    return value != nullptr ? juce::String::fromUTF8(value) : juce::String();
}

// Only a path from the file-system root counts ("~" is not expanded here).
bool absolute(const juce::String& path)
{
    return path.startsWithChar('/');
}
} // namespace

juce::File userDataFolderFrom(const juce::String& overrideRoot, const juce::String& xdgDataHome, const juce::String& home)
{
    // The override is used as it stands, without the two subfolders appended to the other choices.
    if (absolute(overrideRoot))
        return juce::File(overrideRoot);

    juce::File dataHome;
    if (absolute(xdgDataHome))
        dataHome = juce::File(xdgDataHome);
    else if (absolute(home))
        dataHome = juce::File(home).getChildFile(".local").getChildFile("share");
    else
        dataHome = juce::File::getSpecialLocation(juce::File::userHomeDirectory).getChildFile(".local").getChildFile("share");
    return dataHome.getChildFile("Quillmere").getChildFile("Tembra3");
}

juce::File userDataFolder()
{
    return userDataFolderFrom(environment("TEMBRA3_USER_DATA_ROOT"), environment("XDG_DATA_HOME"), environment("HOME"));
}
} // namespace tembra::platform
