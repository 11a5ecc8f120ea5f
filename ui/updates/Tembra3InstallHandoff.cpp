#include "ui/updates/Tembra3InstallHandoff.h"

#include "services/updates/UpdateRelease.h"

bool Tembra3InstallHandoff::prepare(bool standalone, const juce::MemoryBlock& state, const juce::File& target, std::uint64_t launches)
{
    armed = false;
    if (!standalone || state.isEmpty())
        return false;
    if (!target.getParentDirectory().createDirectory().wasOk())
        return false;
    juce::TemporaryFile temporary(target, juce::TemporaryFile::useHiddenFile);
    const auto& written = temporary.getFile();
    if (!written.replaceWithData(state.getData(), state.getSize()))
        return false;
    const auto expected = tembra::services::distribution::sha256Hex(state.getData(), state.getSize());
    if (expected.isEmpty() || tembra::services::distribution::sha256HexOfFile(written) != expected)
        return false;
    // The rename replaces the target in one step; the temporary file is gone
    // afterwards, and removed by its destructor on every failure.
    if (!temporary.overwriteTargetFileWithTemporary())
        return false;
    launchesBefore = launches;
    armed = true;
    return true;
}
