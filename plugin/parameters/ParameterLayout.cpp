// The frame of the layout: the declaration sections in order, the single call
// into the expanded generators and the two clone passes.
#include "plugin/parameters/ParameterLayout.h"

#include "plugin/parameters/ParameterLayoutSections.h"

#include <atomic>
#include <mutex>

namespace tembra::parameters
{
std::vector<ParameterDeclaration> buildParameterDeclarations()
{
    // Every section appends to this one builder, so the order of the calls fixes the parameter
    // indices. Moving a call, or adding a parameter anywhere but at the end, shifts all that
    // follow.
    ParameterLayoutBuilder b;

    declareLegacySynthesisCore(b);
    declareLegacyEffects(b);
    declarePerformanceControls(b);
    declareStepSequencer(b);
    declareOscillatorsThreeFourAndVectorPad(b);
    declareMsegsAndModulationRoutes(b);
    declareModulatorScopesAndRouteCurveModes(b);
    declareModulatorExtensions(b);
    declareMidiAndFilterFields(b);
    declareFxRackSlotFields(b);
    declareSoundDesignAndSceneTargets(b);
    declareFxCharacterUnits(b);
    declareExpandedEffectFields(b);
    declareFxSlotsNineToSixteenAndRackLevels(b);
    declareSceneModesAndCustomLanes(b);

    declareEngineAndSlotExtensions(b);

    // Both callbacks hold b by reference and are valid only within this function. They put the
    // generated parameters into the same list, at this point of the order.
    const FloatDeclarer addFloat = [&b](std::string id, std::string name, ParameterRange range, float defaultValue)
    { b.addFloatParameter(std::move(id), std::move(name), range, defaultValue); };
    const ChoiceDeclarer addChoice = [&b](std::string id, std::string name, ChoiceTexts choices, int defaultIndex)
    { b.addChoiceParameter(std::move(id), std::move(name), std::move(choices), defaultIndex); };
    appendExpandedGeneratorParameters(addFloat, addChoice);
    declareSynthesisCoreAndSpectrumCircuit(b);

    declareCoreEffectAndCircuitFields(b);

    // The pass can see only what is declared above it, so moving it changes its input as well as
    // the later indices.
    b.cloneFilterTwoIntoFiltersThreeAndFour();

    declareFilterRoutingAndLastAdditions(b);

    return std::move(b).release();
}

namespace
{
// Stays null until parameterDeclarations() has run, so borrowers can check for the permanent list
// without causing it to be built.
std::atomic<const std::vector<ParameterDeclaration>*> keptDeclarations { nullptr };
} // namespace

const std::vector<ParameterDeclaration>& parameterDeclarations()
{
    static const std::vector<ParameterDeclaration> declarations = buildParameterDeclarations();
    // Repeated on each call with the same address. The release pairs with the acquire load in
    // borrowParameterDeclarations(), so a reader that sees the pointer also sees the finished
    // list.
    keptDeclarations.store(&declarations, std::memory_order_release);
    return declarations;
}

std::shared_ptr<const std::vector<ParameterDeclaration>> borrowParameterDeclarations()
{
    using List = const std::vector<ParameterDeclaration>;
    // The deleter does nothing because the static variable owns this list; no holder may free it.
    if (List* kept = keptDeclarations.load(std::memory_order_acquire))
        return std::shared_ptr<List>(kept, [](List*) {});
    static std::mutex mutex;
    // A weak pointer lets later callers find the list without keeping it alive. Once the last
    // holder is gone, lock() returns null and the next call builds again.
    static std::weak_ptr<List> lent;
    // Held during the build too, so simultaneous first callers share one list instead of each
    // building their own.
    const std::lock_guard<std::mutex> lock(mutex);
    if (auto held = lent.lock())
        return held;
    auto made = std::make_shared<List>(buildParameterDeclarations());
    lent = made;
    return made;
}

} // namespace tembra::parameters
