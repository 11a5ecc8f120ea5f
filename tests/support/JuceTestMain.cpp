// GoogleTest entry point for tests that use JUCE: sets up the message manager
// (plug-in hosting and value trees need it) for the whole run, and keeps every
// processor's user files in a scratch folder instead of the user's own.
#include "tests/support/ScratchUserDataFolder.h"

#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    std::optional<tembra::test::ScratchUserDataFolder> userData;
    if (std::getenv("TEMBRA3_USER_DATA_ROOT") == nullptr)
        userData.emplace();
    return RUN_ALL_TESTS();
}
