/*
 * Maps one combo box onto two stored parameters and back. Parameter changes arrive through the
 * attachments, update the cached pair and move the selection; a user's pick goes the other way,
 * from list index to one or two parameter writes. Both directions share the order of the texture
 * list, so its entries cannot be rearranged without changing the index arithmetic.
 */
#include "ui/synth/Tembra3NoiseSelector.h"

#include "ui/foundation/ParameterDisplayBindings.h"

namespace
{
constexpr const char* textures[Tembra3NoiseSelector::textureCount] = {
    "White", "Pink", "Brown", "Blue", "Violet", "Air", "Dark", "Crackle",
    "Geiger", "Rain", "Wind", "Ocean", "Digital", "Radio", "Steam"
};

int storedInteger(juce::AudioProcessorValueTreeState& state, const char* parameterId)
{
    const auto* raw = state.getRawParameterValue(parameterId);
    return raw == nullptr ? 0 : static_cast<int>(raw->load());
}
} // namespace

Tembra3NoiseSelector::~Tembra3NoiseSelector()
{
    extensionAttachment.reset();
    typeAttachment.reset();
}

int Tembra3NoiseSelector::textureIndex(int type, int extension) noexcept
{
    // Extensions continue the list after the three colours: 1 gives 3 (Blue) and 12 gives 14
    // (Steam).
    return extension >= 1 ? extension + 2 : type;
}

void Tembra3NoiseSelector::bind(juce::AudioProcessorValueTreeState& stateToUse)
{
    state = &stateToUse;
    // Both halves are loaded before either attachment reports, since the first update already
    // combines the two.
    currentType = storedInteger(stateToUse, "noiseType");
    currentExtension = storedInteger(stateToUse, "noiseExtension");
    // Item ids start at 1 because a JUCE combo box keeps 0 for no selection.
    for (int i = 0; i < textureCount; ++i)
        addItem(textures[i], i + 1);

    if (auto* type = stateToUse.getParameter("noiseType"))
    {
        typeAttachment = std::make_unique<juce::ParameterAttachment>(
            *type, [this](float value) { parameterChanged(true, value); }, nullptr);
        typeAttachment->sendInitialUpdate();
    }
    if (auto* extension = stateToUse.getParameter("noiseExtension"))
    {
        extensionAttachment = std::make_unique<juce::ParameterAttachment>(
            *extension, [this](float value) { parameterChanged(false, value); }, nullptr);
        extensionAttachment->sendInitialUpdate();
    }
    onChange = [this] { selectionChanged(); };
    setTooltip("Procedural noise colour or texture. SUB OCTAVE changes only the sub oscillator.");
}

void Tembra3NoiseSelector::parameterChanged(bool isType, float value)
{
    (isType ? currentType : currentExtension) = juce::roundToInt(value);
    // An extension beyond the list stays on its last entry: 13 gives 15, held to 14.
    const int texture = juce::jlimit(0, textureCount - 1, textureIndex(currentType, currentExtension));
    tembra::ui::syncChoiceFromState(*this, texture + 1, {});
}

void Tembra3NoiseSelector::selectionChanged()
{
    // The index is taken once, because each write calls back into parameterChanged, which can move
    // the selection before the second write.
    const int index = getSelectedItemIndex();
    if (index < 0 || state == nullptr)
        return;
    // The state copies put earlier edits before the step and these writes in it.
    auto* undo = state->undoManager;
    if (undo != nullptr)
    {
        state->copyState();
        undo->beginNewTransaction("Select noise texture");
    }
    // A further texture leaves the stored colour alone: Air, index 5, writes only extension 3,
    // while Pink writes type 1 and extension 0.
    if (index < colourCount)
        write("noiseType", static_cast<float>(index));
    write("noiseExtension", index < colourCount ? 0.0f : static_cast<float>(index - 2));
    if (undo != nullptr)
    {
        state->copyState();
        // Opens a fresh transaction so that later edits stay out of this step.
        undo->beginNewTransaction();
    }
}

void Tembra3NoiseSelector::write(const char* parameterId, float value)
{
    auto* parameter = state->getParameter(parameterId);
    // Compared in the parameter's own units, so an unchanged value sends the host no gesture.
    if (parameter == nullptr || std::abs(parameter->convertFrom0to1(parameter->getValue()) - value) < 0.001f)
        return;
    parameter->beginChangeGesture();
    parameter->setValueNotifyingHost(parameter->convertTo0to1(value));
    parameter->endChangeGesture();
}
