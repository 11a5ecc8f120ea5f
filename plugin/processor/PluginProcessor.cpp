#include "plugin/processor/PluginProcessor.h"
#include "plugin/processor/StateChunkWriter.h"

#include "ui/PluginEditor.h"

Tembra3AudioProcessor::Tembra3AudioProcessor()
    : juce::AudioProcessor(BusesProperties().withOutput("Output", juce::AudioChannelSet::stereo(), true)),
      instanceNumber(diagnostics->nextInstance.fetch_add(1)),
      parameters(*this, &undoManager, juce::Identifier(stateType), createParameterLayout())
{
    diagnostics->record(tembra::services::diagnostics::Event::instanceCreated, instanceNumber, 0.0, 0.0);
    cacheMidiParameters();
    undoManager.clearUndoHistory();
}

Tembra3AudioProcessor::~Tembra3AudioProcessor()
{
    diagnostics->record(tembra::services::diagnostics::Event::instanceClosed, instanceNumber, 0.0, 0.0);
    cancelPendingUpdate();
}

void Tembra3AudioProcessor::cacheMidiParameters()
{
    auto& c = rawCache;
    auto& m = midiIndices;
    m.inputMode = c.add("midiInputMode");
    m.inputChannel = c.add("midiInputChannel");
    m.memberChannels = c.add("mpeMemberChannels");
    m.tempo = c.add("performanceTempoBpm");
    for (int i = 0; i < 8; ++i)
    {
        const auto n = juce::String(i + 1);
        m.macro[(size_t) i] = c.add("macro" + n);
        m.macroCc[(size_t) i] = c.add("macro" + n + "CC");
    }
    for (int i = 0; i < 16; ++i)
    {
        const auto slot = "fxSlot" + juce::String(i + 1);
        m.holdCc[(size_t) i] = c.add(slot + "HoldCc");
        m.holdLatch[(size_t) i] = c.add(slot + "HoldLatch");
        m.typeCode[(size_t) i] = c.add(slot + "TypeCode");
        m.spaceHold[(size_t) i] = c.add(slot + "SpaceP7");
        m.bufferHold[(size_t) i] = c.add(slot + "BufferP6");
        m.spectralHold[(size_t) i] = c.add(slot + "SpectralP1");
    }
}

void Tembra3AudioProcessor::readMidiSettings() noexcept
{
    const auto& c = rawCache;
    const auto& m = midiIndices;
    auto& s = midiSettings;
    s.inputMode = c.read(m.inputMode);
    s.inputChannel = c.read(m.inputChannel);
    s.memberChannels = c.read(m.memberChannels);
    for (size_t i = 0; i < 8; ++i)
    {
        s.macroParameters[i] = c.read(m.macro[i]);
        s.macroControllers[i] = c.read(m.macroCc[i]);
    }
    for (size_t i = 0; i < 16; ++i)
    {
        s.fxHoldController[i] = c.read(m.holdCc[i]);
        s.fxHoldLatch[i] = c.read(m.holdLatch[i]);
        s.fxTypeCode[i] = c.read(m.typeCode[i]);
        s.fxSpaceHold[i] = c.read(m.spaceHold[i]);
        s.fxBufferHold[i] = c.read(m.bufferHold[i]);
        s.fxSpectralHold[i] = c.read(m.spectralHold[i]);
    }
}

double Tembra3AudioProcessor::readTransport() noexcept
{
    double tempo = rawCache.read(midiIndices.tempo);
    bool playing = false;
    if (auto* head = getPlayHead())
        if (const auto position = head->getPosition())
        {
            playing = position->getIsPlaying() || position->getIsRecording();
            if (const auto bpm = position->getBpm())
                tempo = *bpm;
        }
    hostPlaying.store(playing, std::memory_order_relaxed);
    displayTempo.store(std::isfinite(tempo) ? (float) juce::jlimit(20.0, 400.0, tempo) : 120.0f, std::memory_order_relaxed);
    return tempo;
}

const juce::String Tembra3AudioProcessor::getName() const
{
    return "Tembra3";
}

// A host must be able to list the one program: VST3 validators reject an
// empty program name, so it is called "Default".
const juce::String Tembra3AudioProcessor::getProgramName(int)
{
    return "Default";
}

double Tembra3AudioProcessor::getTailLengthSeconds() const
{
    return baseTailSeconds;
}

void Tembra3AudioProcessor::prepareToPlay(double sampleRate, int maximumExpectedSamplesPerBlock)
{
    diagnostics->record(tembra::services::diagnostics::Event::prepared, instanceNumber, sampleRate,
                        (double) maximumExpectedSamplesPerBlock);
    for (size_t i = 0; i < midiControl.fxHoldWords.size(); ++i)
    {
        midiControl.fxHoldPressed[i].store(0, std::memory_order_release);
        midiControl.fxHoldWords[i].store(0, std::memory_order_release);
    }
    midiControl.sustainMask.store(0, std::memory_order_release);
    preparedSampleRate.store(sampleRate, std::memory_order_release);
    prepared.store(true, std::memory_order_release);
}

void Tembra3AudioProcessor::releaseResources()
{
    diagnostics->record(tembra::services::diagnostics::Event::released, instanceNumber, 0.0, 0.0);
    prepared.store(false, std::memory_order_release);
    hostPlaying.store(false, std::memory_order_release);
}

bool Tembra3AudioProcessor::isBusesLayoutSupported(const BusesLayout& layouts) const
{
    // Mono or stereo main output; a layout without an output bus is a disabled
    // main output and is refused. Input buses are not examined.
    if (layouts.outputBuses.isEmpty())
        return false;
    const auto main = layouts.getMainOutputChannelSet();
    return main == juce::AudioChannelSet::mono() || main == juce::AudioChannelSet::stereo();
}

void Tembra3AudioProcessor::processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    juce::ScopedNoDenormals noDenormals;
    const int n = buffer.getNumSamples();

    keyboardState.processNextMidiBuffer(midi, 0, n, true);
    readTransport();

    readMidiSettings();
    midiContext.numSamples = n;
    if (midiInput.convert(midi, midiSettings, midiContext, midiControl, midiMappings, keyboardLatch))
        triggerAsyncUpdate();

    buffer.clear();
}

juce::AudioProcessorEditor* Tembra3AudioProcessor::createEditor()
{
    return new Tembra3AudioProcessorEditor(*this);
}

void Tembra3AudioProcessor::getStateInformation(juce::MemoryBlock& destData)
{
    // The bytes copyXmlToBinary(*state.createXml()) would give, written directly.
    tembra::writeStateChunk(parameters.copyState(), destData);
}

void Tembra3AudioProcessor::setStateInformation(const void* data, int sizeInBytes)
{
    // Unreadable or foreign chunks leave the current sound untouched.
    if (data == nullptr || sizeInBytes <= 0)
        return;
    const auto xml = getXmlFromBinary(data, sizeInBytes);
    if (xml == nullptr || !xml->hasTagName(parameters.state.getType()))
        return;
    parameters.replaceState(juce::ValueTree::fromXml(*xml));
}

void Tembra3AudioProcessor::handleAsyncUpdate()
{
    midiMappings.flush();

    // FX hold switches moved by controllers; a newer word stays pending.
    for (int slot = 0; slot < Tembra3MidiControlState::fxSlotCount; ++slot)
    {
        auto& word = midiControl.fxHoldWords[(size_t) slot];
        int w = word.load(std::memory_order_acquire);
        if (w <= 0)
            continue;
        const int type = w / 2;
        const char* suffix = type == 14 ? "SpaceP7" : (type == 21 ? "BufferP6" : "SpectralP1");
        setParameterActualValueOnMessageThread("fxSlot" + juce::String(slot + 1) + suffix, (float) (w % 2));
        word.compare_exchange_strong(w, 0, std::memory_order_acq_rel);
    }

    const int latency = pendingLatency.exchange(-1, std::memory_order_acq_rel);
    if (latency >= 0)
        setLatencySamples(latency);

    const auto learned = midiControl.learnedMacro.exchange(-1, std::memory_order_acq_rel);
    const int macro = Tembra3MidiControlState::learnedMacroIndex(learned);
    const int controller = Tembra3MidiControlState::learnedMacroController(learned);
    if (macro >= 0 && macro <= 7 && controller >= 0 && controller <= 127)
        setParameterActualValueOnMessageThread("macro" + juce::String(macro + 1) + "CC", (float) (controller + 1));

    const int modController = midiControl.learnedModController.exchange(-1, std::memory_order_acq_rel);
    if (modController >= 0 && modController <= 127)
        setParameterActualValueOnMessageThread("modMidiCcNumber", (float) modController);

    const auto changed = midiControl.changedMacros.exchange(0, std::memory_order_acq_rel);
    for (int k = 0; k < 8; ++k)
        if ((changed & (1u << k)) != 0)
            setParameterActualValueOnMessageThread("macro" + juce::String(k + 1),
                                                   100.0f * midiControl.macroValues[(size_t) k].load(std::memory_order_acquire));
}

void Tembra3AudioProcessor::setParameterActualValueOnMessageThread(juce::StringRef parameterId, float plainValue)
{
    auto* parameter = parameters.getParameter(parameterId);
    if (parameter == nullptr)
        return;
    const float v = parameter->convertTo0to1(plainValue);
    const float current = parameter->getValue();
    bool unchanged = std::abs(current - v) < 1.0e-6f;
    if (auto* f = dynamic_cast<juce::AudioParameterFloat*>(parameter))
        if (f->range.interval == 1.0f && f->range.end - f->range.start > 1000000.0f)
            unchanged = current == v;
    if (unchanged)
        return;
    parameter->beginChangeGesture();
    parameter->setValueNotifyingHost(v);
    parameter->endChangeGesture();
}

void Tembra3AudioProcessor::beginMacroMidiLearn(int macro)
{
    midiMappings.cancelLearning();
    midiControl.learningMacro.store(juce::jlimit(0, 7, macro), std::memory_order_release);
}

int Tembra3AudioProcessor::getMacroCcAssignment(int macro) const
{
    const auto* value = parameters.getRawParameterValue("macro" + juce::String(juce::jlimit(0, 7, macro) + 1) + "CC");
    return value == nullptr ? -1 : (int) value->load() - 1;
}

void Tembra3AudioProcessor::clearMacroMidiMapping(int macro)
{
    macro = juce::jlimit(0, 7, macro);
    setParameterActualValueOnMessageThread("macro" + juce::String(macro + 1) + "CC", 0.0f);
    int expected = macro;
    midiControl.learningMacro.compare_exchange_strong(expected, -1, std::memory_order_acq_rel);
}

void Tembra3AudioProcessor::beginModCcMidiLearn()
{
    midiMappings.cancelLearning();
    midiControl.learningModCc.store(true, std::memory_order_release);
}

int Tembra3AudioProcessor::getModCcAssignment() const
{
    const auto* value = parameters.getRawParameterValue("modMidiCcNumber");
    return value == nullptr ? 0 : juce::jlimit(0, 127, (int) value->load());
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new Tembra3AudioProcessor();
}
