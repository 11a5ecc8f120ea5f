/*
 * Renders browser previews at 48 kHz on the message thread and resamples them into the output on
 * the audio thread. A render claims the back slot with beginRender, fills it, sets its length and
 * calls publish; mix fades out what sounds, then has consume take the waiting slot. A key preview
 * carries a bank instead of samples, and mix runs its SamplePlayback live. Stops and key releases
 * travel as counters: a slot keeps the values seen at its beginRender, and a later difference
 * means the event came afterwards.
 */
#include "plugin/processor/audition/Tembra3WavetableAudition.h"

#include "engine/oscillators/Oscillator.h"

#include <algorithm>
#include <cmath>

// One block holds 3 slots x 2 channels x 86400 floats, each slot's left channel directly before
// its right. Only pointers are set here, so the pages stay untouched.
Tembra3WavetableAudition::Tembra3WavetableAudition()
    : slotMemory(slotCount * 2 * (std::size_t) slotFrames * sizeof(float)), playback(std::make_unique<tembra::SamplePlayback>())
{
    auto* memory = static_cast<float*>(slotMemory.data());
    for (auto& s : slots)
    {
        s.left = memory;
        s.right = memory + slotFrames;
        memory += 2 * (std::size_t) slotFrames;
    }
}

Tembra3WavetableAudition::Slot& Tembra3WavetableAudition::beginRender(bool stereo)
{
    auto& s = slots[(size_t) backSlot];
    // The back slot belongs to the writer, so the old bank's reference is dropped on the message
    // thread.
    s.bank.reset();
    s.stereo = stereo;
    // Taken before the render, so a stop raised while rendering makes consume discard the result.
    s.stopGeneration = stopGeneration.load(std::memory_order_acquire);
    s.keyReleaseGeneration = keyReleaseGeneration.load(std::memory_order_acquire);
    return s;
}

// Swaps slot indices, so the back, exchanged and reader slots always stay three different ones.
// From the initial 0, 1, 2, publishing stores 0 | 4 and makes 1 the back slot; consume then leaves
// 2 in the exchange and reads 0. Publishing twice before a consume hands the unread slot back for
// overwriting.
void Tembra3WavetableAudition::publish() noexcept
{
    const int old = exchange.exchange(backSlot | 4, std::memory_order_acq_rel);
    backSlot = old & 3;
}

// Scales by the loudest 19200-frame window (0.4 s), so silence around a short sound does not raise
// the gain. The smallest of three limits wins: with RMS 0.1 and peak 0.5, 0.089 / 0.1 = 0.89 and
// 0.35 / 0.5 = 0.7, so the gain is 0.7. A nearly silent slot is left unscaled.
void Tembra3WavetableAudition::level(Slot& s, int frames, int rmsFrames) noexcept
{
    float peak = 0.0f;
    double loudest = 0.0;
    for (int w = 0; w < frames; w += 19200)
    {
        double sum = 0.0;
        for (int i = w; i < std::min(frames, w + 19200); ++i)
        {
            const float l = s.left[(size_t) i], r = s.right[(size_t) i];
            peak = std::max({ peak, std::abs(l), std::abs(r) });
            sum += 0.5 * ((double) l * l + (double) r * r);
        }
        loudest = std::max(loudest, sum);
    }
    if (!(peak > 1.0e-7f))
        return;
    const double rms = std::sqrt(loudest / std::max(rmsFrames, 1));
    const float gain = std::min((float) (0.089 / std::max(rms, 1.0e-7)), std::min(0.35f / peak, 16.0f));
    for (int i = 0; i < frames; ++i)
    {
        s.left[(size_t) i] *= gain;
        s.right[(size_t) i] *= gain;
    }
}

void Tembra3WavetableAudition::play(const tembra::WavetableBank& bank)
{
    auto& s = beginRender(false);
    auto osc = std::make_unique<tembra::Oscillator>();
    osc->prepare(slotRate, &bank, slotRate);
    osc->setFrequency(130.8127826502993);
    float peak = 0.0f;
    for (int i = 0; i < slotFrames; ++i)
    {
        const float tablePosition = (float) i / (float) (slotFrames - 1);
        float v = osc->processSample(tablePosition, 0.0, tembra::OscWarpMode::off, 0.0f, 0.0f, tembra::OscWarpMode::off, 0.0f, false);
        if (!std::isfinite(v))
            v = 0.0f;
        // Fades in over 20 ms and out over 50 ms; the last frame is exactly zero.
        v *= std::min((float) i / 960.0f, 1.0f) * std::min((float) (slotFrames - 1 - i) / 2400.0f, 1.0f);
        s.left[(size_t) i] = v;
        peak = std::max(peak, std::abs(v));
    }
    // Peaks below 1 are not boosted: a peak of 0.5 gets gain 0.125, a peak of 2 gets 0.0625.
    const float gain = 0.125f / std::max(peak, 1.0f);
    for (int i = 0; i < slotFrames; ++i)
        s.left[(size_t) i] *= gain;
    s.length = slotFrames;
    publish();
}

void Tembra3WavetableAudition::playRegion(const tembra::SamplePlaybackData& data, int r)
{
    if (r < 0 || r >= (int) data.regions.size())
        return;
    const auto& region = data.regions[(size_t) r];
    auto& s = beginRender(true);
    const double rate = std::isfinite(region.rate) && region.rate > 0.0 ? region.rate : slotRate;
    // Source frames per slot frame: at 44100 Hz the step is 0.91875, so 44100 source frames fill
    // 48000 slot frames.
    const double step = rate / slotRate;
    const bool loops = region.loopEnd > region.loopStart;
    const int frames = loops ? slotFrames
                             : (int) std::min<double>(std::ceil((region.end - region.first) / step), (double) slotFrames);
    if (frames <= 0)
    {
        // An empty slot is still published, so the preview now playing fades out and nothing
        // follows it.
        s.length = std::max(frames, 0);
        publish();
        return;
    }
    auto readable = [&](const std::vector<float>& channel) {
        const int size = (int) channel.size();
        // Limits reads to the region's end, so interpolation cannot pick up frames of whatever
        // follows it.
        return region.end > 0 ? std::min(size, (int) region.end) : size;
    };
    const std::vector<float>& rightSource = data.right.empty() ? data.left : data.right;
    const int readLeft = readable(data.left), readRight = readable(rightSource);
    auto sample = [](const std::vector<float>& channel, int limit, double p) {
        // The negated comparison also rejects NaN. Positions outside the channel read as zero, and
        // the last frame interpolates with itself.
        if (!(p >= 0.0) || p >= (double) limit || limit < 1)
            return 0.0f;
        const int i0 = (int) std::floor(p);
        const int i1 = std::min(i0 + 1, limit - 1);
        const float f = (float) (p - i0);
        return channel[(size_t) i0] + (channel[(size_t) i1] - channel[(size_t) i0]) * f;
    };
    double p = region.first;
    const double loopLength = (double) region.loopEnd - region.loopStart;
    for (int i = 0; i < frames; ++i)
    {
        const float env = std::min((float) i / 48.0f, 1.0f) * std::min((float) (frames - 1 - i) / 480.0f, 1.0f);
        s.left[(size_t) i] = sample(data.left, readLeft, p) * env;
        s.right[(size_t) i] = sample(rightSource, readRight, p) * env;
        p += step;
        if (loops && p >= region.loopEnd)
            p = std::fmod(p - region.loopEnd, loopLength) + region.loopStart;
    }
    level(s, frames, std::min(frames, 19200));
    s.length = frames;
    publish();
}

void Tembra3WavetableAudition::playInstrument(const tembra::WavetableBank& bank, int note, int velocity)
{
    auto& s = beginRender(true);
    note = std::clamp(note, 0, 127);
    velocity = std::clamp(velocity, 1, 127);
    auto osc = std::make_unique<tembra::Oscillator>();
    osc->prepare(slotRate, &bank, slotRate);
    osc->setFrequency(440.0 * std::pow(2.0, (note - 69) / 12.0));
    osc->setNoteExpression((float) velocity / 127.0f, false, note);
    osc->sourceNoteOn(true);
    for (int i = 0; i < slotFrames; ++i)
    {
        float a = osc->processSample(0.0f, 0.0, tembra::OscWarpMode::off, 0.0f, 0.0f, tembra::OscWarpMode::off, 0.0f, false);
        float b = osc->secondOutput;
        if (!std::isfinite(a) || !std::isfinite(b))
            a = b = 0.0f;
        const float env = std::min((float) i / 48.0f, 1.0f) * std::min((float) (slotFrames - 1 - i) / 2400.0f, 1.0f);
        // The oscillator's two outputs are combined as mid and side: the sum goes left, the
        // difference right.
        s.left[(size_t) i] = env * (a + b);
        s.right[(size_t) i] = env * (a - b);
    }
    level(s, slotFrames, 19200);
    s.length = slotFrames;
    publish();
}

void Tembra3WavetableAudition::startKeyPreview(std::shared_ptr<const tembra::WavetableBank> bank, int note, int velocity)
{
    auto& s = beginRender(true);
    s.bank = std::move(bank);
    s.note = std::clamp(note, 0, 127);
    s.velocity = std::clamp(velocity, 1, 127);
    // There are no rendered frames; the bank in the slot is what makes consume enter instrument
    // mode.
    s.length = 0;
    publish();
}

void Tembra3WavetableAudition::prepare(double rate) noexcept
{
    sampleRate = rate > 0.0 && std::isfinite(rate) ? rate : 48000.0;
    clear();
}

void Tembra3WavetableAudition::clear() noexcept
{
    // Takes a waiting slot first, so a preview published before the clear cannot start after it.
    consume();
    instrumentMode = false;
    instrument = nullptr;
    length = 0;
    fadeCountdown = 0;
    position = 0.0;
}

void Tembra3WavetableAudition::consume() noexcept
{
    // Without a fresh slot the swap would bring back an older preview and play it again.
    if ((exchange.load(std::memory_order_acquire) & 4) == 0)
        return;
    const int old = exchange.exchange(readerSlot, std::memory_order_acq_rel);
    readerSlot = old & 3;
    const auto& s = slots[(size_t) readerSlot];
    length = s.length;
    position = 0.0;
    // Drops a countdown left over when the old preview ended by itself during its fade.
    fadeCountdown = 0;
    slotStopGeneration = s.stopGeneration;
    const auto* data = s.bank != nullptr ? s.bank->sample() : nullptr;
    if (isInstrument(data))
    {
        instrumentMode = true;
        instrument = data;
        playback->restart();
        playback->resonator.reset();
        attackCounter = 0;
        releaseCounter = 0;
        released = false;
        frequency = 440.0 * std::pow(2.0, (s.note - 69) / 12.0);
    }
    else
    {
        instrumentMode = false;
        instrument = nullptr;
    }
    if (slotStopGeneration != stopGeneration.load(std::memory_order_acquire))
    {
        length = 0;
        instrumentMode = false;
        instrument = nullptr;
    }
}

void Tembra3WavetableAudition::mix(float* left, float* right, int n, bool allowed, float gain) noexcept
{
    if (!allowed)
    {
        clear();
        return;
    }
    const int fadeLength = std::max(1, (int) (sampleRate * 0.005));
    const bool fresh = (exchange.load(std::memory_order_acquire) & 4) != 0;
    // Starts a fade only when none is running, so repeated stops or requests cannot prolong it.
    if ((fresh || slotStopGeneration != stopGeneration.load(std::memory_order_acquire)) && isPlaying() && fadeCountdown == 0)
        fadeCountdown = fadeLength;
    if (left == nullptr)
        return;

    const double releaseSamples = std::max(sampleRate * 0.12, 1.0);
    const int attackLength = std::max(1, (int) (sampleRate * 0.001));
    for (int i = 0; i < n; ++i)
    {
        // The next slot is taken only once the current preview has ended, possibly in mid-block;
        // with nothing waiting, the rest of the buffer is left as it is.
        if (length < 1 && !instrumentMode)
        {
            consume();
            if (length < 1 && !instrumentMode)
                return;
        }
        const auto& s = slots[(size_t) readerSlot];
        float l = 0.0f, r = 0.0f;
        if (instrumentMode)
        {
            if (!released && keyReleaseGeneration.load(std::memory_order_acquire) != s.keyReleaseGeneration)
            {
                released = true;
                playback->release();
            }
            const float a = playback->process(*instrument, frequency, sampleRate, 0.0f, (float) s.velocity / 127.0f, std::nullopt,
                                              s.note, 0.0, false, false);
            const float b = playback->lastSide();
            const float attack = std::min((float) attackCounter / (float) attackLength, 1.0f);
            if (attackCounter < attackLength)
                ++attackCounter;
            float release = 1.0f;
            if (released)
            {
                // Linear release over 120 ms: at 48 kHz that is 5760 samples, so the factor is 0.5
                // after 2880.
                release = std::max(1.0f - (float) (releaseCounter / releaseSamples), 0.0f);
                ++releaseCounter;
            }
            const float shape = attack * release;
            l = std::clamp(0.2f * (a + b), -0.5f, 0.5f) * shape;
            r = std::clamp(0.2f * (a - b), -0.5f, 0.5f) * shape;
            // Tested after the clamp because std::clamp lets NaN through.
            if (!std::isfinite(l) || !std::isfinite(r))
                l = r = 0.0f;
        }
        else
        {
            const int j = length - 1;
            const int k = std::min(j, (int) position);
            const int k1 = std::min(k + 1, j);
            const float f = (float) (position - std::floor(position));
            l = s.left[(size_t) k] + (s.left[(size_t) k1] - s.left[(size_t) k]) * f;
            r = s.stereo ? s.right[(size_t) k] + (s.right[(size_t) k1] - s.right[(size_t) k]) * f : l;
        }
        const float fade = fadeCountdown > 0 ? (float) fadeCountdown / (float) fadeLength : 1.0f;
        if (right == nullptr)
            left[i] += (l + r) * 0.5f * gain * fade;
        else
        {
            left[i] += gain * fade * l;
            right[i] += gain * fade * r;
        }

        if (instrumentMode && released && releaseCounter >= releaseSamples)
            instrumentMode = false;
        if (!instrumentMode)
            position += slotRate / sampleRate;
        if (fadeCountdown > 0 && --fadeCountdown == 0)
        {
            // Ending the preview here lets the next sample consume a waiting slot.
            length = 0;
            position = 0.0;
            instrumentMode = false;
        }
        if (length >= 1 && position >= length)
        {
            length = 0;
            position = 0.0;
        }
    }
}
