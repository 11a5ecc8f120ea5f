// The shared-file lock excludes a second holder in the same process and in
// another process, and refuses cleanly when its file cannot be opened.
#include "services/platform/InterProcessFileLock.h"
#include "tests/support/ScratchUserDataFolder.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

using tembra::platform::InterProcessFileLock;

namespace
{
// The member order matters: members are built top to bottom, so the scratch folder already
// redirects user data when fileForName() works out the lock's path, and no test touches the real
// lock folder.
struct FileLock : ::testing::Test
{
    tembra::test::ScratchUserDataFolder scratch;
    juce::File lockFile = InterProcessFileLock::fileForName("Tembra3Test-shared");
};

// Runs `body` in a forked child and returns its exit status.
template <typename Body>
int inChild(Body body)
{
    // The child runs only `body` and leaves through _exit(), which skips exit handlers and static
    // destructors, so it never returns into the test runner it was copied from.
    const pid_t child = fork();
    if (child == 0)
        _exit(body());
    int status = 0;
    waitpid(child, &status, 0);
    // A child killed by a signal gives -1, which cannot be mistaken for the 0 or 1 a body returns.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
} // namespace

TEST_F(FileLock, ASecondHolderInTheSameProcessIsRefused)
{
    InterProcessFileLock first(lockFile), second(lockFile);
    ASSERT_TRUE(first.enter(0));
    EXPECT_FALSE(second.enter(0));
    EXPECT_FALSE(second.enter(30)) << "polling until the timeout still finds it held";
    EXPECT_TRUE(first.enter(0)) << "the holder itself may enter again";
    // Entries are not counted: `first` has entered twice by now, yet one exit() frees the file for
    // `second`.
    first.exit();
    EXPECT_TRUE(second.enter(0));
    EXPECT_FALSE(first.enter(0));
}

TEST_F(FileLock, AForkedProcessIsExcludedBothWays)
{
    InterProcessFileLock parentLock(lockFile);
    InterProcessFileLock childLock(lockFile); // built before the fork: the child only opens and locks
    ASSERT_TRUE(parentLock.enter(0));
    EXPECT_EQ(inChild([&] { return childLock.enter(20) ? 1 : 0; }), 0) << "the child took a lock the parent holds";
    parentLock.exit();

    // `ready` carries the child's result to the parent, and `release` carries the parent's
    // permission to end.
    int ready[2] = { -1, -1 }, release[2] = { -1, -1 };
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(release), 0);
    const pid_t child = fork();
    if (child == 0)
    {
        const char held = childLock.enter(0) ? 'y' : 'n';
        [[maybe_unused]] auto w = write(ready[1], &held, 1);
        char go = 0;
        // This read blocks, which keeps the child alive and holding the lock while the parent
        // tries it.
        [[maybe_unused]] auto r = read(release[0], &go, 1);
        // The child ends without calling exit() on its lock, so only the end of the process can
        // release it.
        _exit(0);
    }
    char held = 0;
    ASSERT_EQ(read(ready[0], &held, 1), 1);
    ASSERT_EQ(held, 'y');
    EXPECT_FALSE(parentLock.enter(20)) << "the parent took a lock the child holds";
    const char go = 'g';
    ASSERT_EQ(write(release[1], &go, 1), 1);
    int status = 0;
    // Reaping first means the child is gone before the parent tries again.
    waitpid(child, &status, 0);
    EXPECT_TRUE(parentLock.enter(1000)) << "a process that ended dropped its lock";
    for (int fd : { ready[0], ready[1], release[0], release[1] })
        close(fd);
}

TEST_F(FileLock, AFileThatCannotOpenIsAFailureNotALock)
{
    // A plain file stands where the lock's folder should be, so nothing can be opened beneath it.
    const auto blocker = scratch.folder().getChildFile("not-a-folder");
    ASSERT_TRUE(blocker.replaceWithText("x"));
    InterProcessFileLock lock(blocker.getChildFile("name.lock"));
    EXPECT_FALSE(lock.enter(0));
    EXPECT_FALSE(lock.enter(50));
    EXPECT_FALSE(lock.isHeld());
}

TEST_F(FileLock, NamesBecomeSafeFileNamesInTheLocksFolder)
{
    const auto file = InterProcessFileLock::fileForName("Tembra3Portable-../x y/z");
    EXPECT_EQ(file.getParentDirectory(), scratch.folder().getChildFile("Locks"));
    // Slashes and spaces turn into underscores while dots stay, so "../x y/z" becomes ".._x_y_z"
    // and cannot climb out of the folder.
    EXPECT_EQ(file.getFileName(), "Tembra3Portable-.._x_y_z.lock");
    tembra::platform::ScopedInterProcessFileLock scoped("Tembra3Portable-../x y/z", 0);
    EXPECT_TRUE(scoped.isHeld());
    EXPECT_TRUE(file.existsAsFile());
}
