// The one lock that guards shared user files across plug-in instances, in one
// process or in several: an open-file-description lock on a lock file. Every
// enter opens its own description, so two holders in one process exclude each
// other exactly as two processes do, and a process that dies drops its lock.
#pragma once

#include <juce_core/juce_core.h>

#include <string>

namespace tembra::platform
{
class InterProcessFileLock
{
public:
    // A lock on this file; its folder is created when missing. [any]
    explicit InterProcessFileLock(const juce::File& lockFile);
    ~InterProcessFileLock();

    // The lock file of a named lock ("Tembra3" + topic + "-" + key): the name,
    // with every character outside letters, digits, ".", "_" and "-" made "_",
    // plus ".lock", in the "Locks" folder of the user data folder.
    static juce::File fileForName(const juce::String& name);

    // Takes the lock, trying again every few milliseconds until timeoutMs
    // passed (0: one try). False when the file cannot be opened or locked in
    // time. Entering a lock this object already holds returns true. [any]
    bool enter(int timeoutMs);
    void exit() noexcept;
    bool isHeld() const noexcept { return descriptor >= 0; }

private:
    std::string path;
    int descriptor = -1;

    JUCE_DECLARE_NON_COPYABLE(InterProcessFileLock)
};

// Holds a named lock for a scope when it could be taken in time.
class ScopedInterProcessFileLock
{
public:
    ScopedInterProcessFileLock(const juce::String& name, int timeoutMs)
        : lock(InterProcessFileLock::fileForName(name))
    {
        lock.enter(timeoutMs);
    }
    bool isHeld() const noexcept { return lock.isHeld(); }

private:
    InterProcessFileLock lock;
};
} // namespace tembra::platform
