// GoogleTest entry point for tests that open real windows on an X server
// (ctest runs them under Xvfb). Without a window manager the framework
// triggers harmless X protocol errors (BadAtom) and Xlib's default handler
// would end the process: this main installs a handler that counts and
// ignores them. User files go to a scratch folder as in JuceTestMain.
#include "tests/support/ScratchUserDataFolder.h"

#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

// Last: Xlib defines macros (None, Bool, Status) that clash with other headers.
#include <X11/Xlib.h>

namespace
{
int ignoredXErrors = 0;

int ignoreXError(Display*, XErrorEvent*)
{
    ++ignoredXErrors;
    return 0;
}
} // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    if (const char* display = std::getenv("DISPLAY"); display == nullptr || *display == '\0')
    {
        // The framework would otherwise try ":0"; refuse rather than touch a real desktop.
        std::fprintf(stderr, "DISPLAY is not set: run these tests under xvfb-run\n");
        return 1;
    }
    XSetErrorHandler(ignoreXError);
    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    std::optional<tembra::test::ScratchUserDataFolder> userData;
    if (std::getenv("TEMBRA3_USER_DATA_ROOT") == nullptr)
        userData.emplace();
    const int result = RUN_ALL_TESTS();
    std::fprintf(stderr, "ignored X errors: %d\n", ignoredXErrors);
    return result;
}
