// Oscillator reference waves on a real processor: the wave is the engine's
// own oscillator at 48 kHz and 375 Hz, the per-thread cache answers repeated
// requests (one slot per oscillator and warp flag, at most eight), what the
// request reads per engine, and the preview worker: its first poll, one
// computation in flight, dropped results and the pool's lifetime. The worker
// is held by a gate job of the test's own, never by timing.
#include "tests/ui/editor/EditorTestKit.h"

#include "engine/oscillators/Oscillator.h"
#include "engine/records/SynthVoiceParameters.h"
#include "ui/foundation/macframe/Frame.h"
#include "ui/foundation/macframe/Recorder.h"
#include "ui/tiles/SourceReferenceWave.h"
#include "ui/tiles/Tembra3ModuleVisual.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace rw = tembra::ui::referencewave;
using Wave = Tembra3SourcePreview::Wave;
using tembra::test::editor::EditorFixture;

namespace
{
// Holds the one pool thread until opened.
struct Gate
{
    // Guards both flags. The single condition variable serves two waits, the job waiting for open
    // and the test waiting for entered, which is why each wait has its own predicate and each
    // change notifies all.
    std::mutex mutex;
    std::condition_variable changed;
    bool open = false;
    bool entered = false;

    void hold(juce::ThreadPool& pool)
    {
        // The job refers to this gate, so the gate has to outlive it. The tests release it and
        // drain the pool before the gate goes out of scope.
        pool.addJob([this] {
            std::unique_lock lock(mutex);
            entered = true;
            changed.notify_all();
            // Waiting gives up the mutex, which lets release() set the flag. The 20 second limit
            // ends the job even if release() is not reached.
            changed.wait_for(lock, std::chrono::seconds(20), [this] { return open; });
        });
        // Returning only after the job has started means the one pool thread is occupied, so
        // whatever is added next stays in the queue until release().
        std::unique_lock lock(mutex);
        ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(10), [this] { return entered; }));
    }
    void release()
    {
        std::lock_guard lock(mutex);
        open = true;
        changed.notify_all();
    }
};

// Waits (bounded) until the pool has run every job.
bool drained(juce::ThreadPool& pool)
{
    // A pool that does not finish makes the caller's assertion fail after 20 seconds instead of
    // hanging the test run.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // The pool counts running jobs as well as queued ones, so zero means the last job has finished
    // and not merely started.
    while (pool.getNumJobs() > 0)
    {
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Recognises the silent wave that a preview returns while it has no result yet.
bool allZero(const Wave& wave)
{
    return std::all_of(wave.begin(), wave.end(), [](float s) { return s == 0.0f; });
}
} // namespace

// Sets oscillator parameters on a real processor and asks for waves without a preview, so the
// calling thread computes them or finds them in its own cache. The tests tell a hit from a miss by
// the change in that thread's computation counter.
class SourceReferenceWave : public EditorFixture
{
protected:
    void set(const juce::String& id, float value)
    {
        ASSERT_NE(processor->getParameterState().getParameter(id), nullptr) << id;
        processor->setParameterActualValueOnMessageThread(id, value);
    }
    Wave wave(int oscillator, bool warp, const juce::Component* component = nullptr)
    {
        return tembraSourceReferenceWave(*processor, oscillator, component, warp, nullptr);
    }
    // A component carrying an effective frame that overrides the stored values.
    juce::Component& withFrame()
    {
        // The property refers to the same object as the frame member, so values set on frame after
        // this call are seen by the next request.
        holder.getProperties().set("tembraEffectiveFrame", juce::var(frame.get()));
        return holder;
    }

    juce::Component holder;
    juce::DynamicObject::Ptr frame { new juce::DynamicObject() };
};

TEST_F(SourceReferenceWave, IsTwoPeriodsOfTheEnginesOwnOscillatorAt375Hz)
{
    set("osc1Engine", 1.0f); // Vintage
    set("osc1SourceShape", 2.0f);
    set("osc1Character", 60.0f);
    set("osc1EngineDetail1P1", 30.0f);
    set("osc1EngineDetail1P2", 20.0f);
    // Other parameters can change which engine is in effect, as the tests for engines 11 and 13
    // show, so the resolved engine is checked and not just the stored choice.
    ASSERT_EQ(processor->getOscillatorEngine(0), 1);

    // The same settings through an oscillator of the test's own.
    const tembra::SynthVoiceParameters defaults;
    auto source = defaults.oscillatorSources[0];
    source.engine = 1;
    source.sourceShape = 2;
    // The stored values are read back from the processor, so both sides start from the same float.
    // Percentages become fractions: 60 turns into 0.6.
    const auto raw = [this](const char* id) { return processor->getParameterState().getRawParameterValue(id)->load(); };
    source.character = raw("osc1Character") * 0.01f;
    source.detail1 = raw("osc1EngineDetail1P1") * 0.01f;
    source.detail2 = raw("osc1EngineDetail1P2") * 0.01f;
    auto fm = defaults.fm4;
    // A very short attack and decay with full sustain keep the operators at a steady level
    // throughout the captured periods.
    for (auto& op : fm.operators)
    {
        op.attack = 0.001f;
        op.decay = 0.001f;
        op.sustain = 1.0f;
    }
    auto oscillator = std::make_unique<tembra::Oscillator>();
    // At 48000 samples a second and 375 Hz one period is exactly 128 samples, so the 256 captured
    // samples are two whole periods.
    oscillator->prepare(48000.0, &tembra::WavetableBank::factory(), 0.0);
    oscillator->setSourceParameters(source, fm);
    oscillator->setFrequency(375.0);
    // The comparison below is exact, so the setup calls and the number of samples run must mirror
    // what the reference wave does.
    oscillator->reset(0.0);
    oscillator->sourceNoteOn(true);
    Wave expected {};
    // The first 2048 samples, 16 periods, are run and thrown away so that the captured part no
    // longer contains the onset.
    for (int i = 0; i < 2048 + 256; ++i)
    {
        const float y
            = oscillator->processSample(0.0f, 0.0, tembra::OscWarpMode::off, 0.0f, 0.0f, tembra::OscWarpMode::off, 0.0f, false);
        if (i >= 2048)
            expected[static_cast<size_t>(i - 2048)] = y;
    }
    set("wavetablePosition", 0.0f);
    const auto got = wave(0, false);
    EXPECT_EQ(got, expected);
    // Rules out that the two waves agree merely because both are silent.
    EXPECT_GT(*std::max_element(got.begin(), got.end()), 0.1f);

    // A plain wavetable repeats after 128 samples.
    set("osc1Engine", 0.0f);
    const auto table = wave(0, false);
    EXPECT_GT(*std::max_element(table.begin(), table.end()), 0.1f);
    for (size_t i = 0; i < 128; ++i)
        ASSERT_NEAR(table[i], table[i + 128], 1e-3f) << "two periods of 128 samples, at " << i;
}

TEST_F(SourceReferenceWave, TheShapeIsNoPartOfTheKeyForEngines0And4)
{
    for (int engine : { 0, 4 })
    {
        set("osc2Engine", static_cast<float>(engine));
        set("osc2SourceShape", 0.0f);
        // Fills the cache slot before the counter is read, so that the second call can be a hit.
        wave(1, true);
        const int before = rw::computationsOnThisThread();
        set("osc2SourceShape", 3.0f);
        wave(1, true);
        EXPECT_EQ(rw::computationsOnThisThread(), before) << "engine " << engine;
    }
    set("osc2Engine", 1.0f);
    // The shape is still 3 from the loop. This call stores that wave, and changing the shape to 1
    // must then cost exactly one computation.
    wave(1, true);
    const int before = rw::computationsOnThisThread();
    set("osc2SourceShape", 1.0f);
    wave(1, true);
    EXPECT_EQ(rw::computationsOnThisThread(), before + 1) << "other engines key on the shape";
}

TEST_F(SourceReferenceWave, TheWarpTilesTwoCallsUseTwoSlotsAndEightSlotsAtMost)
{
    set("osc3WarpMode", 3.0f);
    set("osc3WarpAmount", 70.0f);
    // Four calls follow but two computations are allowed: the clean and the warped wave live in
    // separate slots, so the repeats are answered from the cache.
    const int before = rw::computationsOnThisThread();
    const auto clean = wave(2, false);
    const auto warped = wave(2, true);
    // If both waves were equal, the checks below could not tell the two slots apart.
    EXPECT_NE(clean, warped);
    EXPECT_EQ(wave(2, false), clean);
    EXPECT_EQ(wave(2, true), warped);
    EXPECT_EQ(rw::computationsOnThisThread(), before + 2) << "neither call evicts the other";

    // Four oscillators with two flags fill eight slots. The changed character is then a new
    // request for an occupied slot and must replace its entry instead of adding a ninth.
    for (int osc = 0; osc < 4; ++osc)
        for (bool warp : { false, true })
            wave(osc, warp);
    set("osc1Character", 10.0f);
    wave(0, true);
    EXPECT_EQ(rw::cachedEntriesOnThisThread(), 8);
}

TEST_F(SourceReferenceWave, TheRequestReadsWhatItsEngineUses)
{
    // Engine 4 ignores the warp flag.
    set("osc1Engine", 4.0f);
    set("osc1WarpMode", 2.0f);
    set("osc1WarpAmount", 80.0f);
    // read() gathers the request without computing a wave, so the test can look at the job, which
    // is what gets computed, and at the key, which decides on a cache hit.
    const auto fmWarped = rw::read(*processor, 0, nullptr, true);
    EXPECT_EQ(fmWarped.job.warpMode, tembra::OscWarpMode::off);
    // Equal keys show that the warp settings are left out completely for this engine, not just
    // unused while computing.
    EXPECT_EQ(fmWarped.key, rw::read(*processor, 0, nullptr, false).key);
    EXPECT_EQ(wave(0, true), wave(0, false));

    // A warp mode of 7 is used as 5; mode 0 leaves the amount unread.
    set("osc1Engine", 0.0f);
    auto& component = withFrame();
    // The frame values override the stored mode 2 and amount 80. Mode 7 ends up as fold, and 40 %
    // becomes 0.4.
    frame->setProperty("osc1WarpMode", 7.0);
    frame->setProperty("osc1WarpAmount", 40.0);
    const auto folded = rw::read(*processor, 0, &component, true);
    EXPECT_EQ(folded.job.warpMode, tembra::OscWarpMode::fold);
    EXPECT_FLOAT_EQ(folded.job.warpAmount, 0.4f);
    // The frame still holds an amount of 40, so the zero below shows that it is not taken over
    // when the warp is off.
    frame->setProperty("osc1WarpMode", 0.0);
    EXPECT_EQ(rw::read(*processor, 0, &component, true).job.warpAmount, 0.0f);

    // A NaN in the key makes every request a miss.
    frame->setProperty("osc1Character", std::numeric_limits<double>::quiet_NaN());
    // NaN is not equal to itself, so such a key does not even match its own stored copy, and two
    // identical calls compute twice.
    const int before = rw::computationsOnThisThread();
    wave(0, true, &component);
    wave(0, true, &component);
    EXPECT_EQ(rw::computationsOnThisThread(), before + 2);

    // Engine 11 reads the oscillator's bank, engine 13 never does.
    const auto bank = tembra::WavetableBank::fromFrames({ std::vector<float>(256, 0.5f) }, "Flat", false);
    ASSERT_NE(bank, nullptr);
    processor->publishOscillatorWavetableBank(0, bank);
    ASSERT_EQ(processor->getOscillatorWavetableBank(0), bank);
    set("osc1ArchitectureV4", 5.0f);
    // The architecture setting decides here, although the engine parameter is still 0.
    ASSERT_EQ(processor->getOscillatorEngine(0), 11);
    EXPECT_EQ(rw::read(*processor, 0, nullptr, true).job.bank, bank);
    set("osc1OvertoneV17", 1.0f);
    // The overtone switch in turn outranks the architecture setting, which is still 5.
    ASSERT_EQ(processor->getOscillatorEngine(0), 13);
    const auto overtone = rw::read(*processor, 0, nullptr, true);
    EXPECT_EQ(overtone.job.bank, nullptr);
    // The published bank must stay out of the key as well, otherwise a change of bank would look
    // like a new request for an engine that does not use it.
    EXPECT_EQ(overtone.key.bank, nullptr);
}

TEST_F(SourceReferenceWave, APaintRecordedForTheRenderWorkerComputesOnTheMessageThreadOnly)
{
    Tembra3LookAndFeel lookAndFeel;
    Tembra3ModuleVisual tile(*processor, Tembra3ModuleVisual::Kind::warp, 1);
    tile.setLookAndFeel(&lookAndFeel);
    tile.setBounds(0, 0, 190, 145);
    set("osc2Character", 77.0f); // a request no cache holds yet
    const int before = rw::computationsOnThisThread();
    // The stray counter is taken together with this thread's own, so a computation in the wrong
    // place would show up there too.
    const int strayBefore = rw::strayComputations();

    tembra::ui::macframe::Frame recorded;
    recorded.width = 190;
    recorded.height = 145;
    recorded.software = true;
    {
        // The recorder ends with this block, before the frame is rendered on the other thread.
        tembra::ui::macframe::Recorder recorder(recorded);
        juce::Graphics g(recorder);
        tile.paintEntireComponent(g, true);
    }
    EXPECT_EQ(rw::computationsOnThisThread(), before + 2) << "both waves while recording";

    // Starts at -1, so the 0 expected below must have been written by the worker.
    int workerComputations = -1;
    juce::Image image;
    // The counters are kept per thread, so a new thread starts at zero and any wave computed
    // during rendering would be visible. Joining it makes the image and the count safe to read
    // here.
    std::thread worker([&] {
        image = recorded.render();
        workerComputations = rw::computationsOnThisThread();
    });
    worker.join();
    EXPECT_EQ(workerComputations, 0);
    EXPECT_EQ(rw::strayComputations(), strayBefore);
    EXPECT_TRUE(image.isValid());
    tile.setLookAndFeel(nullptr);
}

// Adds hand-made requests for the asynchronous preview. poll() returns the latest finished wave
// and queues a new request when none is in flight, so the tests hold the pool thread with a gate
// to fix the order of events.
class SourcePreview : public SourceReferenceWave
{
protected:
    // Requests that differ only in their wave position.
    static Tembra3SourcePreview::Key key(float position)
    {
        Tembra3SourcePreview::Key k;
        // Key and job are built from the same position. The key has to differ between requests
        // because it alone identifies them, while the job carries what is computed.
        k.values[3] = position;
        return k;
    }
    static Tembra3SourcePreview::Job job(float position)
    {
        const tembra::SynthVoiceParameters defaults;
        Tembra3SourcePreview::Job j;
        j.source = defaults.oscillatorSources[0];
        j.fm = defaults.fm4;
        j.position = position;
        return j;
    }
};

TEST_F(SourcePreview, FirstPollIsSilentAndRequestsDuringAComputationQueueNothing)
{
    // The shared pointer leads to the same pool that the previews use, which lets the test occupy
    // its thread before the first poll.
    juce::SharedResourcePointer<Tembra3SourcePreview::Workers> workers;
    Gate gate;
    gate.hold(workers->pool);

    Tembra3SourcePreview preview;
    EXPECT_TRUE(allZero(preview.poll(key(0.0f), job(0.0f))));
    EXPECT_EQ(preview.queuedCount(), 1);
    EXPECT_TRUE(allZero(preview.poll(key(0.5f), job(0.5f))));
    EXPECT_TRUE(allZero(preview.poll(key(1.0f), job(1.0f))));
    EXPECT_EQ(preview.queuedCount(), 1) << "one computation in flight at most";
    // The gate's own job and the first request. The two later polls must not have added any.
    EXPECT_EQ(workers->pool.getNumJobs(), 2);

    gate.release();
    ASSERT_TRUE(drained(workers->pool));
    // Computes the expected wave directly on the test's thread, without the pool.
    const auto expected = rw::compute(job(0.0f));
    // One poll does two things here: it hands over the finished wave for 0.0, although 1.0 is
    // asked for, and then queues 1.0 because the worker is free again.
    EXPECT_EQ(preview.poll(key(1.0f), job(1.0f)), expected) << "the first request's result";
    EXPECT_EQ(preview.queuedCount(), 2) << "and the latest request is queued";
    ASSERT_TRUE(drained(workers->pool));
    EXPECT_EQ(preview.poll(key(1.0f), job(1.0f)), rw::compute(job(1.0f)));
    // The total is two computations for three different requests: 0.0 and 1.0. Position 0.5 was
    // replaced by a later request before the worker was free.
    EXPECT_EQ(preview.queuedCount(), 2) << "the intermediate request is never computed";
}

TEST_F(SourcePreview, TheOvertoneEngineWithAPreviewNeverTouchesTheThreadCache)
{
    set("osc4OvertoneV17", 1.0f);
    ASSERT_EQ(processor->getOscillatorEngine(3), 13);
    const int computations = rw::computationsOnThisThread();
    const int entries = rw::cachedEntriesOnThisThread();
    Tembra3SourcePreview preview;
    // The first result is silent, as with a direct poll, which shows that the call went to the
    // preview and did not wait for a wave.
    EXPECT_TRUE(allZero(tembraSourceReferenceWave(*processor, 3, nullptr, true, &preview)));
    EXPECT_EQ(preview.queuedCount(), 1);
    EXPECT_EQ(rw::computationsOnThisThread(), computations);
    EXPECT_EQ(rw::cachedEntriesOnThisThread(), entries);

    // Other engines ignore the preview.
    Tembra3SourcePreview ignored;
    tembraSourceReferenceWave(*processor, 2, nullptr, true, &ignored);
    EXPECT_EQ(ignored.queuedCount(), 0);
}

TEST_F(SourcePreview, ADestroyedPreviewDropsItsResultAndTheLastOneStopsThePool)
{
    const auto bank = tembra::WavetableBank::fromFrames({ std::vector<float>(256, 0.25f) }, "Flat", false);
    {
        // Keeps the pool alive after the preview inside is gone, so its queued task can still run.
        juce::SharedResourcePointer<Tembra3SourcePreview::Workers> workers;
        EXPECT_EQ(Tembra3SourcePreview::Workers::liveCount(), 1);
        Gate gate;
        gate.hold(workers->pool);
        {
            // The preview is destroyed at the end of this block while its task still waits behind
            // the gate.
            Tembra3SourcePreview preview;
            auto k = key(0.3f);
            auto j = job(0.3f);
            // The key and job copies here end with the block, so a use count above one afterwards
            // must come from the queued task.
            k.bank = bank;
            j.bank = bank;
            preview.poll(k, j);
            ASSERT_TRUE(preview.isPending());
        }
        EXPECT_GT(bank.use_count(), 1) << "the queued task keeps its own copy of the bank";
        gate.release();
        ASSERT_TRUE(drained(workers->pool));
        EXPECT_EQ(bank.use_count(), 1) << "the finished task let it go; nothing was delivered";
    }
    // The test's own pointer was the last user of the pool, so the pool must be gone now.
    EXPECT_EQ(Tembra3SourcePreview::Workers::liveCount(), 0);

    auto first = std::make_unique<Tembra3SourcePreview>();
    auto second = std::make_unique<Tembra3SourcePreview>();
    first->poll(key(0.1f), job(0.1f));
    second->poll(key(0.2f), job(0.2f));
    EXPECT_EQ(Tembra3SourcePreview::Workers::liveCount(), 1) << "one pool for the process";
    // Neither task is waited for, so a preview may go away while its computation is queued or
    // running. The pool stays as long as the second preview uses it.
    first.reset();
    EXPECT_EQ(Tembra3SourcePreview::Workers::liveCount(), 1);
    second.reset();
    EXPECT_EQ(Tembra3SourcePreview::Workers::liveCount(), 0) << "the last preview stops the pool thread";
}
