// The editor's cost on the message thread: the real processor and editor in a
// window on an X server (run it under tests/support/run-under-xvfb), an audio
// thread playing blocks in real time, and for each navigation page the
// message thread's CPU seconds per second (its thread CPU clock over the
// loop's wall time) with nothing playing, with an 8-note chord and visual
// feedback at its default rate, and with visual feedback off. Before the
// pages it prints the time from the editor's construction to its first
// painted frame. Under callgrind (--separate-threads=yes) the message
// thread's counts of each step are dumped as parts of their own: editor
// construction, showing the window, and everything up to the end of the
// first paint (the messages posted before it and the paint itself).
// --warm-fonts 1 loads the default faces' printable glyphs before the editor
// opens, as a second editor of the process finds them.
//
//   tembra3-bench-editoridle [--seconds S] [--settle S] [--pages NAME,NAME] [--modes idle,chord8,off]
//                            [--warm-fonts 1]
#include "bench/BenchClock.h"
#include "plugin/processor/PluginProcessor.h"
#include "ui/PluginEditor.h"
#include "ui/home/Tembra3Dashboard.h"
#include "ui/shell/NavigationModel.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>

#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#define TEMBRA_BENCH_DUMP(step) CALLGRIND_DUMP_STATS_AT(step)
#define TEMBRA_BENCH_UNDER_VALGRIND (RUNNING_ON_VALGRIND != 0)
#else
#define TEMBRA_BENCH_DUMP(step)
#define TEMBRA_BENCH_UNDER_VALGRIND false
#endif

// Last: Xlib defines macros (None, Bool, Status) that clash with other headers.
#include <X11/Xlib.h>

namespace juce
{
// The framework's own message-loop step (the one its dispatch loop calls):
// with false it blocks until something is dispatched.
bool dispatchNextMessageOnSystemQueue(bool returnIfNoPendingMessages);
} // namespace juce

namespace
{
int ignoreXError(Display*, XErrorEvent*)
{
    return 0; // BadAtom errors without a window manager are harmless
}

double wallSeconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Notices the first frame painted into it (after the editor, its content)
// and counts the paints that reach it.
class BenchWindow : public juce::DocumentWindow
{
public:
    BenchWindow() : juce::DocumentWindow("Tembra3", juce::Colours::black, juce::DocumentWindow::closeButton) {}
    void closeButtonPressed() override {}
    void paintOverChildren(juce::Graphics&) override
    {
        ++paints;
        if (firstPaint == 0.0)
        {
            firstPaint = wallSeconds();
            TEMBRA_BENCH_DUMP("first painted frame");
        }
    }
    double firstPaint = 0.0;
    long paints = 0;
};

// Plays 256-sample blocks at 48 kHz in real time; holds an 8-note chord while asked.
class AudioThread
{
public:
    explicit AudioThread(Tembra3AudioProcessor& p) : processor(p)
    {
        processor.setPlayConfigDetails(0, 2, 48000.0, 256);
        processor.prepareToPlay(48000.0, 256);
        thread = std::thread([this] { run(); });
    }
    ~AudioThread()
    {
        stop = true;
        thread.join();
        processor.releaseResources();
    }
    std::atomic<bool> chord { false };

private:
    void run()
    {
        juce::AudioBuffer<float> buffer(2, 256);
        juce::MidiBuffer midi;
        bool sounding = false;
        const auto period = std::chrono::duration<double>(256.0 / 48000.0);
        auto next = std::chrono::steady_clock::now();
        while (!stop)
        {
            midi.clear();
            if (const bool wanted = chord.load(); wanted != sounding)
            {
                for (int k = 0; k < 8; ++k)
                {
                    const int note = 36 + (k * 7) % 60;
                    midi.addEvent(wanted ? juce::MidiMessage::noteOn(1, note, static_cast<juce::uint8>(100))
                                         : juce::MidiMessage::noteOff(1, note),
                                  0);
                }
                sounding = wanted;
            }
            buffer.clear();
            processor.processBlock(buffer, midi);
            next += std::chrono::duration_cast<std::chrono::steady_clock::duration>(period);
            std::this_thread::sleep_until(next);
        }
    }

    Tembra3AudioProcessor& processor;
    std::atomic<bool> stop { false };
    std::thread thread;
};

// Runs the message loop for `seconds` as a host's loop runs: blocked in the
// window system's wait until an event or a timer is due, woken at the end by
// a timer of its own. (runDispatchLoopUntil polls instead: with nothing
// pending it sleeps 1 ms and looks again, a thousand wake-ups a second that
// a host never makes.)
void runLoop(double seconds)
{
    auto due = std::make_shared<bool>(false);
    juce::Timer::callAfterDelay(std::max(1, static_cast<int>(seconds * 1000.0)), [due] { *due = true; });
    while (!*due)
        juce::dispatchNextMessageOnSystemQueue(false);
}

// Message-thread CPU seconds per second over `seconds` of the loop.
double measure(double seconds)
{
    const double cpu0 = tembra::bench::threadCpuSeconds(), wall0 = wallSeconds();
    runLoop(seconds);
    return (tembra::bench::threadCpuSeconds() - cpu0) / (wallSeconds() - wall0);
}

// CPU seconds of the process's threads named `name` (HOME's wells worker,
// the LFO tiles' curve workers), from the scheduler's own count.
double namedThreadsCpuSeconds(const char* name)
{
    double total = 0.0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task"))
    {
        std::ifstream comm(entry.path() / "comm");
        std::string threadName;
        std::getline(comm, threadName);
        if (threadName != name)
            continue;
        std::ifstream schedstat(entry.path() / "schedstat");
        unsigned long long ns = 0;
        schedstat >> ns;
        total += static_cast<double>(ns) * 1.0e-9;
    }
    return total;
}
constexpr const char* wellsWorker = "HOME wells";
constexpr const char* curveWorkers = "LFO curves";

// The HOME page under the editor, when it was built.
const Tembra3Dashboard* findHome(const juce::Component& c)
{
    if (const auto* home = dynamic_cast<const Tembra3Dashboard*>(&c))
        return home;
    for (const auto* child : c.getChildren())
        if (const auto* home = findHome(*child))
            return home;
    return nullptr;
}

bool listed(const std::string& list, const std::string& name)
{
    if (list.empty())
        return true;
    const std::string padded = "," + list + ",";
    return padded.find("," + name + ",") != std::string::npos;
}
} // namespace

int main(int argc, char** argv)
{
    double seconds = 10.0, settle = 1.0;
    constexpr double meterFallSeconds = 6.5;
    bool warmFonts = false;
    std::string pages, modes;
    // Every option takes a value; anything else, or an option without one
    // (--help alone), prints the usage.
    const auto usage = [argv] {
        std::fprintf(stderr, "usage: %s [--seconds S] [--settle S] [--pages HOME,FX] [--modes idle,chord8,off] [--warm-fonts 1]\n", argv[0]);
        return 2;
    };
    for (int i = 1; i < argc; i += 2)
    {
        if (i + 1 >= argc)
            return usage();
        if (std::strcmp(argv[i], "--seconds") == 0)
            seconds = std::atof(argv[i + 1]);
        else if (std::strcmp(argv[i], "--settle") == 0)
            settle = std::atof(argv[i + 1]);
        else if (std::strcmp(argv[i], "--pages") == 0)
            pages = argv[i + 1];
        else if (std::strcmp(argv[i], "--modes") == 0)
            modes = argv[i + 1];
        else if (std::strcmp(argv[i], "--warm-fonts") == 0)
            warmFonts = std::strcmp(argv[i + 1], "0") != 0;
        else
            return usage();
    }
    if (const char* display = std::getenv("DISPLAY"); display == nullptr || *display == '\0')
    {
        std::fprintf(stderr, "DISPLAY is not set: run under tests/support/run-under-xvfb 1440x900x24\n");
        return 1;
    }
    XSetErrorHandler(ignoreXError);
    juce::ScopedJuceInitialiser_GUI juce;
    {
        auto processor = std::make_unique<Tembra3AudioProcessor>();
        AudioThread audio(*processor);
        auto& options = processor->getProjectOptions();
        const int defaultQuality = options.getUiVisualQuality();

        // Glyphs loaded before the editor (as a second editor of the process
        // finds them): what construction costs without them.
        if (warmFonts)
        {
            juce::String printable;
            for (juce::juce_wchar c = 32; c < 127; ++c)
                printable += juce::String::charToString(c);
            for (const int style : { juce::Font::plain, juce::Font::bold })
                juce::Font(12.0f, style).getStringWidthFloat(printable);
        }
        BenchWindow window;
        TEMBRA_BENCH_DUMP("before the editor");
        const double constructionStart = wallSeconds();
        std::unique_ptr<juce::AudioProcessorEditor> editor(processor->createEditorIfNeeded());
        const double constructed = wallSeconds();
        TEMBRA_BENCH_DUMP("editor construction");
        auto* tembraEditor = dynamic_cast<Tembra3AudioProcessorEditor*>(editor.get());
        if (tembraEditor == nullptr)
            return 1;
        window.setUsingNativeTitleBar(true);
        window.setContentNonOwned(editor.get(), true);
        window.setTopLeftPosition(0, 0);
        window.setVisible(true);
        TEMBRA_BENCH_DUMP("window shown");
        const double patience = TEMBRA_BENCH_UNDER_VALGRIND ? 3600.0 : 30.0;
        while (window.firstPaint == 0.0 && wallSeconds() - constructionStart < patience)
            juce::MessageManager::getInstance()->runDispatchLoopUntil(1);
        std::printf("editor construction %.0f ms, construction to first painted frame %.0f ms\n",
                    (constructed - constructionStart) * 1000.0, (window.firstPaint - constructionStart) * 1000.0);
        std::printf("message thread CPU s/s over %.0f s (visual quality %d, timer %d ms)\n", seconds, defaultQuality,
                    tembraEditor->getTimerInterval());
        std::printf("%-8s %8s %8s %8s\n", "page", "idle", "chord8", "off");
        std::fflush(stdout);

        namespace nav = tembra::ui::navigation;
        for (int target = 0; target < nav::targetCount; ++target)
        {
            const std::string name = nav::names[static_cast<std::size_t>(target)];
            if (!listed(pages, name))
                continue;
            tembraEditor->openWorkspace(nav::pages[static_cast<std::size_t>(target)]);
            double figures[3] = { -1.0, -1.0, -1.0 };
            double paintRates[3] = { -1.0, -1.0, -1.0 };
            double homeFrames[3] = { -1.0, -1.0, -1.0 };
            double workerFigures[3] = { -1.0, -1.0, -1.0 };
            double curveFigures[3] = { -1.0, -1.0, -1.0 };
            const char* modeNames[3] = { "idle", "chord8", "off" };
            for (int mode = 0; mode < 3; ++mode)
            {
                if (!listed(modes, modeNames[mode]))
                    continue;
                options.setUiVisualQuality(mode == 2 ? 0 : defaultQuality);
                audio.chord = mode >= 1;
                // Nothing playing means no voice left: the previous page's
                // chord rings on through its release first, and then the
                // header meter's held peak (1 s hold, then 12 dB/s down to
                // -60 dBFS) falls to the floor, repainting every tick.
                bool rangOut = false;
                for (int waited = 0; mode == 0 && waited < 100 && processor->getLoadStatistics().activeVoices > 0; ++waited)
                {
                    rangOut = true;
                    runLoop(0.1);
                }
                runLoop(rangOut ? std::max(settle, meterFallSeconds) : settle);
                const long paintsBefore = window.paints;
                const auto* home = findHome(*editor);
                const int framesBefore = home != nullptr ? home->getRefreshCounts().frames : 0;
                const double worker0 = namedThreadsCpuSeconds(wellsWorker), wall0 = wallSeconds();
                const double curves0 = namedThreadsCpuSeconds(curveWorkers);
                figures[mode] = measure(seconds);
                const double wall = wallSeconds() - wall0;
                workerFigures[mode] = (namedThreadsCpuSeconds(wellsWorker) - worker0) / wall;
                curveFigures[mode] = (namedThreadsCpuSeconds(curveWorkers) - curves0) / wall;
                paintRates[mode] = static_cast<double>(window.paints - paintsBefore) / seconds;
                if (home != nullptr && home->isShowing())
                    homeFrames[mode] = static_cast<double>(home->getRefreshCounts().frames - framesBefore) / seconds;
            }
            audio.chord = false;
            options.setUiVisualQuality(defaultQuality);
            std::printf("%-8s", name.c_str());
            for (double f : figures)
                f < 0.0 ? std::printf(" %8s", "-") : std::printf(" %8.3f", f);
            // The window's paints a second and the CPU milliseconds each took;
            // on HOME its frames a second.
            for (int mode = 0; mode < 3; ++mode)
                if (paintRates[mode] > 0.0)
                {
                    std::printf("  %s %.1f paints/s %.2f ms", modeNames[mode], paintRates[mode],
                                1000.0 * figures[mode] / paintRates[mode]);
                    if (homeFrames[mode] >= 0.0)
                        std::printf(" %.1f frames/s", homeFrames[mode]);
                }
            // The wells' worker thread's CPU s/s beside the message thread's.
            if (const auto* home = findHome(*editor); home != nullptr && home->hasWellWorker() && home->isShowing())
            {
                std::printf("  wells worker");
                for (int mode = 0; mode < 3; ++mode)
                    if (workerFigures[mode] >= 0.0)
                        std::printf(" %s %.3f", modeNames[mode], workerFigures[mode]);
            }
            // The LFO tiles' curve workers' CPU s/s, added up, where they drew.
            if (std::any_of(std::begin(curveFigures), std::end(curveFigures), [](double f) { return f > 0.0; }))
            {
                std::printf("  curve workers");
                for (int mode = 0; mode < 3; ++mode)
                    if (curveFigures[mode] >= 0.0)
                        std::printf(" %s %.3f", modeNames[mode], curveFigures[mode]);
            }
            std::printf("\n");
            std::fflush(stdout);
        }
        window.clearContentComponent();
        editor.reset();
    }
    return 0;
}
