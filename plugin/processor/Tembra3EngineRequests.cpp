/*
 * Carries out clear FX and panic on the message thread, and smooths the output where an engine
 * reset cuts it off. Each request changes its parameters and shared states first and sets its bit
 * in the request word last, so the block that takes the bit finds them in place. For the fade, the
 * last frame has to be remembered before a start, and later calls move it on until its length is
 * used up.
 */
#include "plugin/processor/Tembra3EngineRequests.h"

#include <cmath>

Tembra3EngineRequests::Tembra3EngineRequests(juce::AudioProcessorValueTreeState& p, Tembra3MidiControlState& m,
                                             Tembra3KeyboardLatch& latch, juce::MidiKeyboardState& keyboard,
                                             std::atomic<std::uint8_t>& noteClipPanicMute)
    : parameters(p), midi(m), keyboardLatch(latch), keyboardState(keyboard), clipPanicMute(noteClipPanicMute)
{
}

void Tembra3EngineRequests::requestClearFx()
{
    static const char* const holdControls[] = { "SpaceP7", "BufferP6", "SpectralP1" };
    for (int slot = 0; slot < Tembra3MidiControlState::fxSlotCount; ++slot)
    {
        const auto prefix = "fxSlot" + juce::String(slot + 1);
        for (const auto* suffix : holdControls)
        {
            auto* parameter = parameters.getParameter(prefix + suffix);
            if (parameter == nullptr)
                continue;
            // The normalised place of 0 depends on the range: in a linear -100 to 100 range it
            // would be 0.5.
            const float zero = parameter->convertTo0to1(0.0f);
            if (std::abs(parameter->getValue() - zero) < 1.0e-6f)
                continue; // already off: no automation write
            parameter->beginChangeGesture();
            parameter->setValueNotifyingHost(zero);
            parameter->endChangeGesture();
        }
        midi.fxHoldPressed[(size_t) slot].store(0, std::memory_order_release);
        midi.fxHoldWords[(size_t) slot].store(0, std::memory_order_release);
    }
    // The OR keeps a panic bit that is still pending, and its release half publishes the stores
    // above to the thread that takes the word.
    word.fetch_or(clearFxBit, std::memory_order_acq_rel);
}

void Tembra3EngineRequests::requestPanic()
{
    clipPanicMute.store(1, std::memory_order_release);
    {
        // The inner braces free the latch's lock before the on-screen keyboard is told to end its
        // notes.
        const juce::ScopedLock sl(keyboardLatch.getLock());
        keyboardLatch.setLatchOn(false); // also ends every latched note
    }
    // Channel 0 stands for all sixteen channels.
    keyboardState.allNotesOff(0);
    requestClearFx();
    word.fetch_or(panicBit, std::memory_order_acq_rel);
}

void Tembra3EngineRequests::OutputFade::prepare(double sampleRate) noexcept
{
    // 48000 Hz gives 48 samples and 44100 Hz gives 44. The minimum of 1 keeps the division in
    // apply() valid at very low rates.
    length = std::max(1, (int) std::lround(0.001 * (sampleRate > 1.0 ? sampleRate : 1.0)));
    position = length;
    heldLeft = heldRight = 0.0f;
}

void Tembra3EngineRequests::OutputFade::remember(const juce::AudioBuffer<float>& buffer) noexcept
{
    const int n = buffer.getNumSamples();
    if (n < 1 || buffer.getNumChannels() < 1)
        return;
    // A NaN or infinity held here would spread through the whole fade, so it becomes 0.
    auto safe = [](float v) { return std::isfinite(v) ? v : 0.0f; };
    heldLeft = safe(buffer.getSample(0, n - 1));
    heldRight = buffer.getNumChannels() > 1 ? safe(buffer.getSample(1, n - 1)) : heldLeft;
}

void Tembra3EngineRequests::OutputFade::apply(juce::AudioBuffer<float>& buffer) noexcept
{
    const int n = buffer.getNumSamples();
    const int channels = std::min(buffer.getNumChannels(), 2);
    for (int i = 0; i < n && position < length; ++i)
    {
        // Counting up first makes the last step land on weight 0: with length 48, position 24
        // weighs 0.5 and position 48 leaves only the new signal. The position outlives the call,
        // so a block shorter than the fade continues in the next one.
        ++position;
        // Weight of the held frame: 1 just before the fade, 0 at its end.
        const float w = 0.5f + 0.5f * (float) std::cos(juce::MathConstants<double>::pi * position / length);
        for (int ch = 0; ch < channels; ++ch)
        {
            auto* d = buffer.getWritePointer(ch);
            d[i] = w * (ch == 0 ? heldLeft : heldRight) + (1.0f - w) * d[i];
        }
    }
}
