// Where user files live on Linux, and the test redirection.
#include "services/platform/UserDataFolder.h"
#include "tests/support/ScratchUserDataFolder.h"

#include <gtest/gtest.h>

using tembra::platform::userDataFolderFrom;

TEST(UserDataFolder, FollowsXdgDataHomeUnlessItIsRelative)
{
    struct Case { const char* overrideRoot; const char* xdg; const char* home; const char* expected; };
    // An absolute override wins and is used as it stands, with no subfolders added. Next comes an
    // absolute XDG path, then the home folder's default. A relative value is passed over as if
    // unset, and since "~" is not expanded, "~/xdg" counts as relative.
    const Case cases[] = {
        { "", "/data/xdg", "/home/u", "/data/xdg/Quillmere/Tembra3" },
        { "", "", "/home/u", "/home/u/.local/share/Quillmere/Tembra3" },
        { "", "relative/xdg", "/home/u", "/home/u/.local/share/Quillmere/Tembra3" },
        { "", "~/xdg", "/home/u", "/home/u/.local/share/Quillmere/Tembra3" },
        { "/scratch/root", "/data/xdg", "/home/u", "/scratch/root" },
        { "relative/root", "/data/xdg", "/home/u", "/data/xdg/Quillmere/Tembra3" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(userDataFolderFrom(c.overrideRoot, c.xdg, c.home).getFullPathName(), c.expected)
            << "override '" << c.overrideRoot << "', XDG '" << c.xdg << "'";
}

TEST(UserDataFolder, TheEnvironmentOverrideRedirectsTheOneHelper)
{
    // The scratch object must be alive before the folder is asked for, because it sets up the
    // redirection.
    tembra::test::ScratchUserDataFolder scratch;
    EXPECT_EQ(tembra::platform::userDataFolder(), scratch.folder());
}
