// Linked into every fuzz binary of a reader that calls the framework: a
// framework assertion (a jassert the reader let bytes reach) fails the run.
// The replays link framework modules built with their assertions compiled in
// (cmake/FuzzCheckedFramework.cmake); there, and in a Debug build, jassert
// logs "JUCE Assertion failure in <file>:<line>" through the current Logger.
//
// The first assertion prints its site, the input being replayed and a stack,
// then aborts. With TEMBRA_FUZZ_ASSERTIONS=list every assertion prints one
// line and the run goes on; the replay still exits non-zero at the end.
#include <juce_core/juce_core.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>

// Set by the replay main (FuzzReplayMain.cpp); absent in a libFuzzer binary.
extern "C" __attribute__((weak)) const char* tembraFuzzReplayCurrentInput();

namespace
{
class FailOnFrameworkAssertion final : public juce::Logger
{
public:
    FailOnFrameworkAssertion()
    {
        const char* mode = std::getenv("TEMBRA_FUZZ_ASSERTIONS");
        listOnly = mode != nullptr && juce::String(mode) == "list";
        juce::Logger::setCurrentLogger(this);
    }

    ~FailOnFrameworkAssertion() override { juce::Logger::setCurrentLogger(nullptr); }

    int count() const
    {
        const std::scoped_lock lock(mutex);
        return assertions;
    }

private:
    void logMessage(const juce::String& message) override
    {
        static const juce::String prefix("JUCE Assertion failure in ");
        if (!message.startsWith(prefix))
        {
            std::fprintf(stderr, "%s\n", message.toRawUTF8());
            return;
        }
        const std::scoped_lock lock(mutex);
        ++assertions;
        const char* input = tembraFuzzReplayCurrentInput != nullptr ? tembraFuzzReplayCurrentInput() : "(fuzzer input)";
        std::fprintf(stderr, "framework assertion %s on %s\n", message.substring(prefix.length()).toRawUTF8(), input);
        if (listOnly)
            return;
        std::fprintf(stderr, "%s\n", juce::SystemStats::getStackBacktrace().toRawUTF8());
        std::fflush(stderr);
        std::abort();
    }

    mutable std::mutex mutex;
    int assertions = 0;
    bool listOnly = false;
};

FailOnFrameworkAssertion& hook()
{
    static FailOnFrameworkAssertion instance;
    return instance;
}

// Installed before main, so assertions in static set-up count too.
[[maybe_unused]] const bool installed = (hook(), true);
} // namespace

// Read by the replay main at its end: the assertions a listing run let pass.
extern "C" int tembraFuzzFrameworkAssertions()
{
    return hook().count();
}
