/*
 * Turns MIDI messages into X, Y and depth values and later hands them to the parameters. process()
 * runs a message through xy, picks the targets from the current parameters and stores the result
 * in values, where it waits as pending. flush() writes the pending values out and marks them
 * applied, while copyPending() puts them into a state tree and leaves them pending. Both find the
 * parameter through parameterId(), whose target numbers must agree with selectTargets().
 */
#include "plugin/midi/Tembra3MidiXY.h"

#include "plugin/state/Tembra3MidiXYSettings.h"

#include <algorithm>
#include <cmath>

namespace
{
// Clamps before the cast because converting an out-of-range float to int is undefined. 2.9 gives 2
// and NaN gives 0.
int truncated(float v) noexcept
{
    return std::isfinite(v) ? static_cast<int>(std::max(-1.0e6f, std::min(v, 1.0e6f))) : 0;
}
} // namespace

Tembra3MidiXY::Tembra3MidiXY(juce::AudioProcessorValueTreeState& parameters)
{
    // The value pointers belong to the parameter state, which must outlive this object. Looking
    // them up once keeps string work out of process().
    customEnabled = parameters.getRawParameterValue("sceneCustomEnabled");
    homeSceneBank = parameters.getRawParameterValue("homeSceneBank");
    factoryMap = parameters.getRawParameterValue("sceneFactoryMap");
    ownXY = parameters.getRawParameterValue("sceneOwnXY");
    vectorAmount = parameters.getRawParameterValue("vectorAmount");
    for (int k = 0; k < 4; ++k)
        factoryDepth[(size_t) k] = parameters.getRawParameterValue("sceneFactory" + juce::String(k + 1) + "Depth");
}

int Tembra3MidiXY::sceneMode() const noexcept
{
    if (raw(customEnabled, 0.0f) >= 0.5f)
        return 3;
    return juce::jlimit(0, 2, truncated(raw(homeSceneBank, 0.0f)));
}

Tembra3MidiXY::Targets Tembra3MidiXY::selectTargets() const noexcept
{
    Targets t;
    const int m = sceneMode();
    const int h = truncated(raw(factoryMap, 0.0f));
    if (h >= 1)
    {
        // Factory map 2 gives target 4 + 2 = 6, which parameterId() turns back into sceneFactory2;
        // maps above 4 count as 4.
        const int k = std::min(h, 4);
        t.xy = t.depth = 4 + k;
        t.depthParameter = raw(factoryDepth[(size_t) (k - 1)], 0.0f);
        return t;
    }
    // X and Y can go to the vector target while depth still goes to the scene mode's own target.
    t.xy = raw(ownXY, 0.0f) >= 0.5f ? m : Tembra3MidiXYValueSlots::vectorTarget;
    t.depth = m;
    t.depthParameter = raw(vectorAmount, 0.0f);
    return t;
}

bool Tembra3MidiXY::process(const juce::MidiMessage& message, const std::atomic<std::uint64_t>& guardedEditSequence) noexcept
{
    if (!xy.isActive())
        return false;

    using M = Controller::Message;
    Controller::Result r;
    const int channel = message.getChannel();
    if (message.isController())
        r = xy.process(M::controllerChange, channel, message.getControllerNumber(), message.getControllerValue());
    else if (message.isPitchWheel())
        r = xy.process(M::pitchWheel, channel, 0, message.getPitchWheelValue());
    else if (message.isChannelPressure())
        r = xy.process(M::channelPressure, channel, 0, message.getChannelPressureValue());
    else
        return false;

    bool notify = false;
    if (r.learned)
    {
        learnedFlag.store(1, std::memory_order_release);
        notify = true;
    }
    if (r.flags == 0)
        return notify;

    // A guarded edit rewrites these parameters: drop the values.
    const auto sequence = guardedEditSequence.load(std::memory_order_acquire);
    // An odd sequence means an edit is under way, and a changed one means the targets may mix old
    // and new parameters. Reading 6 twice goes on; 7, or 6 and then 8, drops the values.
    if ((sequence & 1u) != 0)
        return notify;
    const auto targets = selectTargets();
    if (guardedEditSequence.load(std::memory_order_acquire) != sequence)
        return notify;

    // Wraps to 1, so no value is stored with sequence 0. X, Y and depth from one message share the
    // number.
    valueSequence = valueSequence == 0xffffffffu ? 1u : valueSequence + 1u;
    using S = Tembra3MidiXYValueSlots;
    if ((r.flags & Controller::Result::hasX) != 0)
        values.store(S::slot(targets.xy, 0), r.x, valueSequence);
    if ((r.flags & Controller::Result::hasY) != 0)
        values.store(S::slot(targets.xy, 1), r.y, valueSequence);
    if (xy.isAutoDepth())
    {
        // Auto depth raises a depth of 0 to full and leaves a depth above 0 as it is.
        const float depth = values.held(targets.depth, 2, targets.depthParameter * 0.01f);
        if (depth <= 0.0f)
            values.store(S::slot(targets.depth, 2), 1.0f, valueSequence);
    }
    return true;
}

juce::String Tembra3MidiXY::parameterId(int target, int component, int mode)
{
    if (target >= 5)
        return "sceneFactory" + juce::String(target - 4) + (component == 0 ? "X" : (component == 1 ? "Y" : "Depth"));
    // The current mode's depth lives in vectorAmount, the other modes' in their layer depths. The
    // mode is read when pending values are named, not when they were stored.
    if (component == 2)
        return target == mode ? juce::String("vectorAmount") : "sceneLayerDepth" + juce::String(target);
    if (target == Tembra3MidiXYValueSlots::vectorTarget)
        return component == 0 ? "vectorX" : "vectorY";
    return "scenePosition" + juce::String(target) + (component == 0 ? "X" : "Y");
}

template <typename Visit>
void Tembra3MidiXY::forEachPending(Visit&& visit) const
{
    const int m = sceneMode();
    for (int target = 0; target < Tembra3MidiXYValueSlots::targetCount; ++target)
        for (int component = 0; component < Tembra3MidiXYValueSlots::componentCount; ++component)
        {
            const int s = Tembra3MidiXYValueSlots::slot(target, component);
            if (values.isPending(s))
                visit(s, values.pendingWord(s), parameterId(target, component, m));
        }
}

void Tembra3MidiXY::flush(const std::function<void(const juce::String&, float)>& write)
{
    // Pending values are scaled by 100 for the parameters, so 0.25 is written as 25.
    forEachPending([&](int s, std::uint64_t word, const juce::String& id) {
        write(id, Tembra3MidiXYValueSlots::valueOf(word) * 100.0f);
        values.markApplied(s, word); // also when no parameter has that ID
    });
}

void Tembra3MidiXY::copyPending(juce::ValueTree& state) const
{
    forEachPending([&](int, std::uint64_t word, const juce::String& id) {
        // A juce::ValueTree copy refers to the same node, so setting a property on child changes
        // state itself.
        for (auto child : state)
            if (child.getProperty("id").toString() == id)
            {
                child.setProperty("value", Tembra3MidiXYValueSlots::valueOf(word) * 100.0f, nullptr);
                break;
            }
    });
}

bool Tembra3MidiXY::hasPending() const noexcept
{
    for (int s = 0; s < Tembra3MidiXYValueSlots::slotCount; ++s)
        if (values.isPending(s))
            return true;
    return false;
}

juce::ValueTree Tembra3MidiXY::state() const
{
    return tembra::midixy::toTree(xy.config());
}

bool Tembra3MidiXY::restore(const juce::ValueTree& tree)
{
    Controller::Config config;
    // Parsed into a local first, so a tree that fails to parse leaves the running setup untouched.
    if (!tembra::midixy::fromTree(tree, config))
        return false;
    configure(config);
    return true;
}

void Tembra3MidiXY::configure(const Controller::Config& config)
{
    // Learning, calibration and pending values belong to the old setup, so they are ended before
    // the new one takes over.
    xy.cancelLearn();
    xy.cancelCalibration();
    values.discard();
    xy.configure(config);
}
