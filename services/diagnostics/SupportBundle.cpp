#include "services/diagnostics/SupportBundle.h"

#include "services/platform/AtomicFileWrite.h"
#include "services/platform/RegularFileInput.h"

namespace tembra::services::diagnostics
{
namespace
{
constexpr int compressionLevel = 6;

// An entry's bytes that stop reading once the caller asks to stop: the
// archive builder then gives up, so a stopping thread is never held by a
// long compression.
class StoppableInput : public juce::MemoryInputStream
{
public:
    StoppableInput(juce::MemoryBlock bytes, const std::function<bool()>& stop)
        : juce::MemoryInputStream(std::move(bytes)), shouldStop(stop)
    {
    }

    int read(void* destination, int howMany) override
    {
        if (shouldStop && shouldStop())
            return -1;
        return juce::MemoryInputStream::read(destination, howMany);
    }

private:
    const std::function<bool()>& shouldStop;
};

juce::MemoryBlock utf8(const juce::String& text)
{
    const auto raw = text.toUTF8();
    return { raw.getAddress(), raw.sizeInBytes() - 1 };
}
} // namespace

bool writeSupportBundle(const juce::File& target, const juce::String& systemText, const std::vector<SessionFile>& files,
                        const std::function<bool()>& shouldStop)
{
    const auto stopped = [&shouldStop] { return shouldStop && shouldStop(); };
    juce::ZipFile::Builder builder;
    builder.addEntry(new StoppableInput(utf8(systemText), shouldStop), compressionLevel, "system.txt", juce::Time::getCurrentTime());
    for (const auto& session : files)
    {
        if (stopped())
            return false;
        // Read as text (a file that cannot be read, or is no regular file, gives an empty text) and stored as UTF-8.
        tembra::platform::RegularFileInputStream in(session.file);
        const auto text = in.openedOk() ? in.readEntireStreamAsString() : juce::String();
        builder.addEntry(new StoppableInput(utf8(text), shouldStop), compressionLevel,
                         session.file.getFileName(), session.modified);
    }

    juce::MemoryBlock archive;
    {
        juce::MemoryOutputStream out(archive, false);
        if (!builder.writeToStream(out, nullptr))
            return false;
    }
    if (stopped())
        return false;
    return platform::writeFileAtomically(target, archive);
}
} // namespace tembra::services::diagnostics
