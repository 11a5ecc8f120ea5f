// Oscillator dispatch: which renderer a sample or a block of samples takes
// (the wavetable renderers in sources/WavetableSource.cpp, the classic
// engines in sources/ClassicEngine.cpp, the model frame of the other
// engines in sources/ModelEngine.cpp).
// Set-up and parameters are in OscillatorSetup.cpp, drift in
// OscillatorDrift.cpp, the colour stage in OscillatorColour.cpp.
#include "engine/oscillators/Oscillator.h"

#include "engine/oscillators/OscillatorWarps.h"
#include "engine/oscillators/StereoBusSum.h"
#include "engine/oscillators/sources/WavetableKernels.h"

namespace tembra
{
namespace
{
// Samples first..n rendered in chunks of up to 64 through a buffer
// (render(buffer, m) fills m of them), handed to the sink one by one.
constexpr int blockChunk = 64;

template <typename Sink, typename Render>
TEMBRA_OSC_INLINE void renderInChunks(int first, int n, const Sink& sink, Render&& render) noexcept
{
    constexpr int chunk = blockChunk;
    float buffer[chunk];
    for (int done = first; done < n; done += chunk)
    {
        const int m = std::min(chunk, n - done);
        render(buffer, m);
        for (int k = 0; k < m; ++k)
            sink(done + k, buffer[k]);
    }
}
} // namespace

double Oscillator::warpPhase(double p, OscWarpMode mode, float amount) noexcept
{
    return warpPhaseInline(p, mode, amount);
}

// --- dispatch -------------------------------------------------------------------

// The declick step of a sample while a source change or an offset is pending.
float Oscillator::declickChange(float sample) noexcept
{
    return declickStep(sample, sourceChanged, declickOffset_, lastOutput, 1.0f - smooth15ms_);
}

float Oscillator::dispatchSample(float position, double phaseModulation, OscWarpMode warpMode, float warpAmount,
                                 float modulationAmount, OscWarpMode warp2Mode, float warp2Amount,
                                 bool exportGrains) noexcept
{
    secondOutput = 0.0f;
    if (!std::isfinite(phaseModulation))
        phaseModulation = 0.0;
    // The common case, a plain bank table: straight to its renderer.
    if (plainTable_)
    {
        if (cleanSteady_ && warp2Mode == OscWarpMode::off
            && (warpMode == OscWarpMode::off || (warpMode != OscWarpMode::bendBipolar && !(warpAmount > 1.0e-6f))))
        {
            return steadyCleanSample(position, phaseModulation);
        }
        const bool clean = driftNow_ == 0.0f && driftTarget_ == 0.0f && warp2Mode == OscWarpMode::off
            && (warpMode == OscWarpMode::off || (warpMode != OscWarpMode::bendBipolar && !(warpAmount > 1.0e-6f)));
        return clean ? processCleanWavetableSample(position, phaseModulation, warpMode, warpAmount, modulationAmount)
                     : processWavetableSample(position, phaseModulation, warpMode, warpAmount, modulationAmount,
                                              warp2Mode, warp2Amount);
    }
    if (plainSample_)
        return playPlainSample(*bank_->sample(), position);
    const SourceEngine engine = sourceEngine();
    const SynthesisCore core = synthesisCore();
    const SamplePlaybackData* sample = bank_ != nullptr ? bank_->sample() : nullptr;

    position = dispatchPosition(position); // frame selection snaps the wavetable engine's position

    if (core == SynthesisCore::spectralTable)
    {
        if (engine == SourceEngine::wavetable && stored_.zadedSample)
        {
            if (sample == nullptr)
                return 0.0f;
            const float y = renderBankSample(position, phaseModulation, warpMode, warpAmount, warp2Mode, warp2Amount,
                                             exportGrains);
            lastOutput = y;
            restartRequested_ = false;
            return y;
        }
        if (engine == SourceEngine::wavetable)
            return processIndependentTable(position, phaseModulation, warpMode, warpAmount, warp2Mode, warp2Amount);
        if (engine == SourceEngine::overtone)
            return stored_.zadedModal ? processStruckBody(position, phaseModulation)
                                      : processIndependentPartials(0.0f, phaseModulation);
        if (isClassicEngine(engine))
            return processClassicSample(position, phaseModulation, warpMode, warpAmount);
        return processModelSample(position, phaseModulation, warpMode, warpAmount, modulationAmount);
    }
    if (isClassicEngine(engine))
        return processClassicSample(position, phaseModulation, warpMode, warpAmount);
    if (engine != SourceEngine::wavetable)
        return processModelSample(position, phaseModulation, warpMode, warpAmount, modulationAmount);

    // The vector transport mask joins with the vector players.
    const bool vectorPlayback = core == SynthesisCore::vectorTable
        && (stored_.vectorSample.playbackOn || stored_.vectorGrain.enabled) && sample != nullptr;
    if (core != SynthesisCore::none && !vectorPlayback)
        return processIndependentTable(position, phaseModulation, warpMode, warpAmount, warp2Mode, warp2Amount);

    if (sample != nullptr)
    {
        const float y =
            renderBankSample(position, phaseModulation, warpMode, warpAmount, warp2Mode, warp2Amount, exportGrains);
        if (vectorPlayback)
        {
            lastOutput = y;
            restartRequested_ = false;
        }
        return y;
    }

    if (stored_.waveCircuitEnabled)
        return processWaveCircuit(position, phaseModulation);

    const bool clean = !stored_.outputTap && driftNow_ == 0.0f && driftTarget_ == 0.0f
        && warp2Mode == OscWarpMode::off
        && (warpMode == OscWarpMode::off || (warpMode != OscWarpMode::bendBipolar && !(warpAmount > 1.0e-6f)));
    if (clean)
        return processCleanWavetableSample(position, phaseModulation, warpMode, warpAmount, modulationAmount);
    return processWavetableSample(position, phaseModulation, warpMode, warpAmount, modulationAmount, warp2Mode,
                                  warp2Amount);
}

template <typename Sink>
TEMBRA_OSC_INLINE void Oscillator::renderBlock(float position, double phaseModulation, OscWarpMode warpMode,
                                               float warpAmount, int n, Sink sink) noexcept
{
    if (n <= 0)
        return;
    if (!std::isfinite(phaseModulation))
        phaseModulation = 0.0;
    const bool cleanWarp =
        warpMode == OscWarpMode::off || (warpMode != OscWarpMode::bendBipolar && !(warpAmount > 1.0e-6f));
    if (cleanWarp && cleanSteady_) [[likely]]
    {
        // The settled plain table (never a classic engine): the steady loop.
        secondOutput = 0.0f;
        renderSteadyClean(position, phaseModulation, n, sink);
        return;
    }
    renderOtherBlock(position, phaseModulation, warpMode, warpAmount, cleanWarp, n, sink);
}

// renderBlock past the steady clean case (n > 0, a finite phase input).
template <typename Sink>
void Oscillator::renderOtherBlock(float position, double phaseModulation, OscWarpMode warpMode, float warpAmount,
                                  bool cleanWarp, int n, Sink sink) noexcept
{
    if (plainSample_)
    {
        // A recording through the plain sample player: one run per chunk.
        float sides[blockChunk];
        renderInChunks(0, n, sink, [&](float* buffer, int m) { renderPlainSample(position, buffer, sides, m); });
        return;
    }
    if (rendersClassic())
    {
        // The classic engines: their compiled renderer over the block.
        secondOutput = 0.0f;
        renderInChunks(0, n, sink, [&](float* buffer, int m) {
            renderClassicBlock(position, phaseModulation, warpMode, warpAmount, buffer, m);
        });
        return;
    }
    if (const BlockSource route = blockSource(); route != BlockSource::perSample)
    {
        // The synthesised engines and the sources that render whole samples.
        renderInChunks(0, n, sink, [&](float* buffer, int m) {
            renderSourceBlock(route, position, phaseModulation, warpMode, warpAmount, buffer, m);
        });
        return;
    }
    int i = 0;
    for (; i < n && !(cleanWarp && cleanSteady_); ++i)
    {
        if (const int renderer = settledTableRenderer(warpMode, cleanWarp); renderer != 0)
        {
            // A settled plain table, drifting, warped or coloured: its block loop.
            secondOutput = 0.0f;
            renderInChunks(i, n, sink, [&](float* buffer, int m) {
                if (renderer == 1)
                    renderSettledTable<false>(position, phaseModulation, warpMode, warpAmount, buffer, m);
                else
                    renderSettledTable<true>(position, phaseModulation, warpMode, warpAmount, buffer, m);
            });
            return;
        }
        if (plainTable_ && !controlsSettled_ && warpMode != OscWarpMode::selfPhaseDistortion)
        {
            // A plain table with gliding controls: passes while they glide.
            secondOutput = 0.0f;
            constexpr int chunk = 64;
            float buffer[chunk];
            const int m = renderGlidingTable(position, phaseModulation, warpMode, warpAmount, cleanWarp, buffer,
                                             std::min(chunk, n - i));
            for (int k = 0; k < m; ++k)
                sink(i + k, buffer[k]);
            i += m - 1;
            continue;
        }
        sink(i, processSample(position, phaseModulation, warpMode, warpAmount, 0.0f, OscWarpMode::off, 0.0f, false));
    }
    if (i == n)
        return;
    secondOutput = 0.0f;
    renderSteadyClean(position, phaseModulation, n - i, sink.from(i));
}

void Oscillator::renderSamples(float position, double phaseModulation, OscWarpMode warpMode, float warpAmount,
                               float* out, int n) noexcept
{
    renderBlock(position, phaseModulation, warpMode, warpAmount, n, StoreSink {out});
}

void Oscillator::addSamples(float position, double phaseModulation, OscWarpMode warpMode, float warpAmount,
                            float* left, float* right, float leftGain, float rightGain, int n) noexcept
{
    const auto l = reinterpret_cast<std::uintptr_t>(left);
    const auto r = reinterpret_cast<std::uintptr_t>(right);
    const auto bytes = static_cast<std::uintptr_t>(n > 0 ? n : 0) * sizeof(float);
    if (l == r || l + bytes <= r || r + bytes <= l) [[likely]]
    {
        renderBlock(position, phaseModulation, warpMode, warpAmount, n, AddSink {left, right, leftGain, rightGain});
        return;
    }
    // Buses overlapping in part (rare): rendered, then added sample by sample,
    // out of the common path's way.
    renderInChunks(0, n, AddSink {left, right, leftGain, rightGain},
                   [&](float* buffer, int m) __attribute__((noinline)) {
                       renderBlock(position, phaseModulation, warpMode, warpAmount, m, StoreSink {buffer});
                   });
}

bool Oscillator::addRoutedSamples(float position, double phaseModulation, OscWarpMode warpMode, float warpAmount,
                                  const RoutedBuses& buses, int n) noexcept
{
    // renderBlock's steady clean case alone.
    if (n <= 0)
        return false;
    if (!std::isfinite(phaseModulation))
        phaseModulation = 0.0;
    const bool cleanWarp =
        warpMode == OscWarpMode::off || (warpMode != OscWarpMode::bendBipolar && !(warpAmount > 1.0e-6f));
    if (!(cleanWarp && cleanSteady_))
        return false;
    // One sum whole per channel, or two halved ('both' filters).
    const int targets = buses.targets;
    if (targets < 0 || targets > 2 || (targets == 1 && buses.half[0])
        || (targets == 2 && !(buses.half[0] && buses.half[1])))
        return false;
    secondOutput = 0.0f;
    auto render = [&]<int Targets, bool Panned>() {
        const RoutedSink<Targets, Panned> sink { buses.leftGain, buses.rightGain, buses.scale, buses.leftPan,
                                                 buses.rightPan, buses.left[0], buses.right[0], buses.left[1],
                                                 buses.right[1] };
        renderSteadyClean(position, phaseModulation, n, sink);
    };
    switch (targets * 2 + (buses.panned ? 1 : 0))
    {
        case 0: render.template operator()<0, false>(); break;
        case 1: render.template operator()<0, true>(); break;
        case 2: render.template operator()<1, false>(); break;
        case 3: render.template operator()<1, true>(); break;
        case 4: render.template operator()<2, false>(); break;
        default: render.template operator()<2, true>(); break;
    }
    return true;
}

void Oscillator::renderSamplesAt(const float* positions, double phaseModulation, OscWarpMode warpMode,
                                 float warpAmount, float* out, int n) noexcept
{
    // The loop below: the steady clean case with no declick pending, no phase
    // input and a phase and increment in [0, 1) (see steadyRun), frames in
    // the bank. Anything else goes sample by sample.
    const bool cleanWarp =
        warpMode == OscWarpMode::off || (warpMode != OscWarpMode::bendBipolar && !(warpAmount > 1.0e-6f));
    const WavetableBank* const bank = bank_;
    const double inc = increment_;
    double phase = phase_;
    if (!(cleanWarp && cleanSteady_ && !sourceChanged && declickOffset_ == 0.0f && phaseModulation == 0.0
          && phase >= 0.0 && phase < 1.0 && inc >= 0.0 && inc < 1.0 && bank != nullptr && bank->frameCount() > 0))
    {
        // The classic engines and the model frame's engines: their block kernels.
        if (n > 0 && !plainTable_
            && renderMovingSource(positions, std::isfinite(phaseModulation) ? phaseModulation : 0.0, warpMode,
                                  warpAmount, out, n))
            return;
        for (int i = 0; i < n; ++i)
            out[i] = processSample(positions[i], phaseModulation, warpMode, warpAmount, 0.0f, OscWarpMode::off, 0.0f,
                                   false);
        return;
    }
    if (n <= 0)
        return;
    // steadyCleanSample per sample without the dispatch: the read phase is
    // the phase, the drift lag only counts, and each sample's frames are the
    // ones steadyTables would give (the bank's rows at the held mip level);
    // the frame cache is left as the last sample leaves it.
    secondOutput = 0.0f;
    countDriftRun(n);
    const int level = clampTo(mipLevel_, 0, WavetableBank::mipLevelCount - 1);
    bool wrapped = phaseWrapped_;
    float y = 0.0f;
    for (int i = 0; i < n; ++i)
    {
        const FrameSelection s = bank->selectFrames(0, positions[i]);
        const float* a = bank->table(s.lowerFrame, level);
        y = s.upperFrame == s.lowerFrame
                ? readTableRowsNarrow<false>(a, nullptr, s.fraction, phase)
                : readTableRowsNarrow<true>(a, bank->table(s.upperFrame, level), s.fraction, phase);
        out[i] = y;
        oscillatorSteps::advanceNarrow(phase, inc, wrapped);
    }
    (void)steadyTables(positions[n - 1]);
    phase_ = phase;
    phaseWrapped_ = wrapped;
    lastOutput = y;
}

void Oscillator::addStereoSamples(float position, double phaseModulation, OscWarpMode warpMode, float warpAmount,
                                  float* left, float* right, float leftGain, float rightGain, int n) noexcept
{
    float mids[blockChunk], sides[blockChunk];
    for (int done = 0; done < n; done += blockChunk)
    {
        const int m = std::min(blockChunk, n - done);
        if (plainSample_)
            renderPlainSample(position, mids, sides, m);
        else
            for (int k = 0; k < m; ++k)
            {
                mids[k] = processSample(position, phaseModulation, warpMode, warpAmount, 0.0f, OscWarpMode::off, 0.0f,
                                        false);
                sides[k] = secondOutput;
            }
        float* l = left + done;
        float* r = right + done;
        for (int k = 0; k < m; ++k)
            addMidSide(mids[k], sides[k], leftGain, rightGain, l[k], r[k]);
    }
}

// --- raw sources -------------------------------------------------------------------

float Oscillator::processSource(double phase, double increment, float modulationAmount, double phaseModulation,
                                float position) noexcept
{
    switch (sourceEngine())
    {
        case SourceEngine::wavetable:
        case SourceEngine::vintage:
        case SourceEngine::hardDigital:
        case SourceEngine::electric:
        case SourceEngine::polyCircuit: return classicSourceAt(phase, increment, position);
        case SourceEngine::fmOperators:
            return fmBank_.process(increment * sampleRate_, phaseModulation, modulationAmount, position, characterNow_);
        case SourceEngine::voltage: return voltageSource(phase, increment, position);
        default: return processArchitecture(phase, increment, position);
    }
}
} // namespace tembra
