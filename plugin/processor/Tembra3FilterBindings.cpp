/*
 * Reads one filter's cached parameter values, works out which model and mode they amount to, and
 * writes the result into one slot of the pair record. Binding has to come first, since it sets
 * both the indices and the cache they are read from. Reading settles legacy settings first, then
 * the preview resolution, then the extra circuits, and copies the remaining values after that.
 */
#include "plugin/processor/Tembra3FilterBindings.h"

#include "plugin/processor/FilterPreviewState.h"
#include "plugin/processor/ParameterReading.h"

void Tembra3FilterBindings::bind(RawParameterCache& c, int filterNumber)
{
    cache = &c;
    ids.bind(c, filterNumber);
}

void Tembra3FilterBindings::read(tembra::FilterPairParameters& pair, int slot) const noexcept
{
    using namespace tembra::snapshot;
    using F = FilterParameterIndices;
    using tembra::FilterMode;
    // Without a bound cache the record stays as the caller passed it.
    if (cache == nullptr)
        return;
    const auto& c = *cache;
    const auto v = [&](int f) noexcept { return ids.read(c, f); };
    const auto on = [&](int f) noexcept { return ids.on(c, f); };
    // Any slot other than 0 counts as 1, which keeps the per-slot array indices in range.
    const int s = slot == 0 ? 0 : 1;
    const auto si = static_cast<std::size_t>(s);
    // A view into the pair: assigning to its fields writes the record itself, while values it does
    // not carry go through pair with index si.
    const FilterSlot out = FilterSlot::of(pair, s);

    // Circuit controls of the selected character circuit.
    const int circuitModel = trunc(v(F::modelV4));
    // These depend on the chosen circuit, so the model has to be read first. A control at 50
    // becomes 0.5.
    const auto circuitControls = ids.circuitControls(c, circuitModel);
    const float circuitP1 = circuitControls[0] * 0.01f;
    const float circuitP2 = circuitControls[1] * 0.01f;

    // A legacy filter runs as "Clean / Multi"; with the "Legacy" response its
    // source-filter mode ("Low-pass" .. "Notch") picks "LP" .. "Notch".
    const float familyValue = v(F::modelV2);
    const bool voltage = on(F::modelV3);
    const bool legacy = circuitModel == 0 && familyValue == 0.0f && !voltage;
    const int legacyMode = truncClamp(v(F::mode), 0, 3);
    const int responseValue = trunc(v(F::responseV2));
    const int family = legacy ? 1 : trunc(familyValue);
    // Source mode 2 with response 0 gives response 3; a nonzero response is kept as it is.
    const int response = legacy && responseValue == 0 ? legacyMode + 1 : responseValue;

    const auto state = tembra::ui::resolveFilterPreviewState(
        trunc(v(F::model)), legacyMode, family, response, on(F::slopeV2), voltage, circuitModel,
        trunc(v(F::duoRevision)), trunc(v(F::dcoHpf)), { circuitP1, circuitP2 });

    int model = state.model;
    FilterMode mode = state.mode;
    const float kernel = v(F::kernelV6);
    // Below 0.5 the kernel passes -1, while a kernel of 2 passes 15. This has to run before model
    // and mode are stored, because it works on the resolved pair.
    ids.foldExtraCircuits(c, kernel >= 0.5f ? truncClamp(kernel, 0, 4) + 13 : -1, model, mode);

    out.model = static_cast<tembra::FilterModel>(model);
    out.mode = mode;
    out.circuit = state.circuitParameters();
    out.slope24 = state.slope24;
    out.slopeGiven = true;

    out.drive = dbToGain(v(F::driveDb));
    pair.outputGain[si] = dbToGain(v(F::outputGainV2));
    out.mix = percentTimes(v(F::mix));
    out.keyTracking = percentTimes(v(F::keyTracking));
    out.vowelMorph = percentTimes(v(F::vowelMorph));
    pair.levelContour[si] = percentTimes(v(F::levelContourV31));
    pair.lowHighBalance[si] = percentTimes(v(F::lowHighBalanceV2));

    out.driveStyle = static_cast<tembra::DriveStyle>(trunc(v(F::driveStyle)));
    out.vowelA = trunc(v(F::vowelA));
    out.vowelB = trunc(v(F::vowelB));
    pair.allpassStages[si] = trunc(v(F::allpassStagesV6));

    out.formantShift = v(F::formantShift);
    pair.contour[si] = v(F::contourV20);
    pair.vectorFrequencyPosition[si] = v(F::vectorFrequencyPositionV153);
    pair.vectorCombPosition[si] = v(F::vectorCombPositionV158);
    pair.vectorCombDrive[si] = v(F::vectorCombDriveV158);
    ids.readUnclamped(c, pair, s);
    pair.vectorKernel[si] = ids.vectorKernel(c, trunc(v(F::vectorKernelV88)));

    // Graphic filter: while it is off the frames keep the record's defaults.
    auto& graphic = pair.graphicFilter[si];
    // The flag is stored before the early return, so switching the graphic filter off also reaches
    // the record. Values needed by every filter belong above this point, since the return skips
    // whatever follows.
    graphic.enabled = on(F::graphicV164);
    if (!graphic.enabled)
        return;
    graphic.morph = v(F::graphicMorphV164);
    ids.readGraphicFrames(c, graphic, [](float k) noexcept { return trunc(k); });
}
