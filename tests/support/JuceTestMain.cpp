// GoogleTest entry point for tests that use JUCE: sets up the message manager
// (plug-in hosting and value trees need it) for the whole run, and keeps every
// processor's user files in a scratch folder instead of the user's own. Each
// test gets a fresh folder (a suite's tests may share one process); the
// folders are removed when the run ends, since what a test built may still
// point into its folder.
#include "tests/support/ScratchUserDataFolder.h"

#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace
{
class FreshUserDataFolderPerTest : public ::testing::EmptyTestEventListener
{
public:
    explicit FreshUserDataFolderPerTest(std::vector<std::unique_ptr<tembra::test::ScratchUserDataFolder>>& f)
        : folders(f)
    {
    }
    void OnTestStart(const ::testing::TestInfo&) override
    {
        folders.push_back(std::make_unique<tembra::test::ScratchUserDataFolder>());
    }

private:
    std::vector<std::unique_ptr<tembra::test::ScratchUserDataFolder>>& folders;
};
} // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    std::vector<std::unique_ptr<tembra::test::ScratchUserDataFolder>> folders;
    auto& listeners = ::testing::UnitTest::GetInstance()->listeners();
    std::unique_ptr<FreshUserDataFolderPerTest> perTest;
    if (std::getenv("TEMBRA3_USER_DATA_ROOT") == nullptr)
    {
        perTest = std::make_unique<FreshUserDataFolderPerTest>(folders);
        listeners.Append(perTest.get());
    }
    const int result = RUN_ALL_TESTS();
    if (perTest != nullptr)
        listeners.Release(perTest.get());
    // Newest first, so each restores the variable the one before it set.
    while (!folders.empty())
        folders.pop_back();
    return result;
}
