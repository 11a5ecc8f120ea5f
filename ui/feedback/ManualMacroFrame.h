// The manual macro frame: the global matrix evaluated with the eight macros
// as its only sources, so that macro-driven values show without a sounding
// voice. A route takes part when it is enabled, its source is a macro and its
// via is none or a macro; sources, vias and destinations are resolved from
// their layered fields as the audio thread resolves them.
#pragma once

#include "plugin/processor/snapshot/ModulatorSnapshot.h"
#include "ui/feedback/EffectiveParameterFeedback.h"

namespace tembra::ui
{
// Builds sources and slots afresh from the reader on each call, hands the slots to macroMatrix and
// returns its evaluated frame. The method is const yet replaces the slots held in macroMatrix, so
// calls on one object must not overlap.
template <typename Reader>
ModulationFrame EffectiveParameterFeedback::manualMacroFrame(const Reader& reader) const
{
    using namespace tembra::scenefeedback;
    namespace rules = tembra::snapshot::modulation;
    // Source codes 8 to 15 stand for macros 1 to 8; sources and vias share this numbering.
    constexpr int firstMacro = 8, lastMacro = 15;

    ModulationSources sources {};
    sources.noteAlternate2 = 0.0f;
    for (int n = 0; n < 8; ++n)
        sources.macros[static_cast<std::size_t>(n)] = value(reader, "macro" + juce::String(n + 1)) / 100.0f;

    ModulationSlots slots {};
    for (int n = 0; n < 64; ++n)
    {
        const juce::String mod = "mod" + juce::String(n + 1);
        // A skipped route keeps its value-initialised slot, so nothing of it remains from an
        // earlier call.
        if (!on(reader, mod + "Enabled"))
            continue;
        const int source = rules::sourceCode(value(reader, mod + "Source"), value(reader, mod + "SourceV6"),
                                             value(reader, mod + "SourceV47"), value(reader, mod + "SourceNoteEventV151"),
                                             value(reader, mod + "SourceLorenzZV167"));
        const int via = rules::sourceCode(value(reader, mod + "Via"), value(reader, mod + "ViaV6"),
                                          value(reader, mod + "ViaV47"), value(reader, mod + "ViaNoteEventV151"),
                                          value(reader, mod + "ViaLorenzZV167"));
        const auto isMacro = [](int code) { return code >= firstMacro && code <= lastMacro; };
        // A macro source with another kind of via is dropped whole, because that via has no value
        // here: source 9 with via 0 or 12 passes, source 9 with via 3 does not.
        if (!isMacro(source) || !(via == 0 || isMacro(via)))
            continue;
        const int fx = rules::fxDestination(value(reader, mod + "FxTargetWide"), value(reader, mod + "FxTargetCode"),
                                            value(reader, mod + "FxTarget"));
        // The FX destination wins: the synth destination is looked up only when fx is 0, so a slot
        // cannot carry both.
        const int synth = fx != 0 ? 0
                                  : rules::synthDestination(value(reader, mod + "SynthTargetV2"),
                                                            value(reader, mod + "SynthTargetWide"),
                                                            value(reader, mod + "SynthTargetCode"),
                                                            value(reader, mod + "Destination"));
        // The range comes from this object by route index, not from the reader.
        const MacroRouteRangeView range = macroRouteRange(n);
        auto& s = slots[static_cast<std::size_t>(n)];
        s.enabled = true;
        s.source = static_cast<ModSource>(source);
        s.via = static_cast<ModSource>(via);
        s.destination = static_cast<ModDestination>(synth);
        s.fxDestination = static_cast<FxModDestination>(fx);
        s.lfoRateTarget = std::clamp(whole(reader, mod + "RateTargetV6"), 0, modulationLfoRateTargetCount);
        s.amount = std::clamp(value(reader, mod + "Amount") / 100.0f, -1.0f, 1.0f);
        // Held to 0..3 before the cast, so a stray parameter value cannot give a mode outside that
        // range.
        s.polarityMode = static_cast<ModPolarityMode>(std::clamp(whole(reader, mod + "Polarity"), 0, 3));
        s.curveAmount = std::clamp(value(reader, mod + "Curve") / 100.0f, -1.0f, 1.0f);
        s.curveMode = whole(reader, mod + "CurveMode") > 0 ? ModCurveMode::sCurve : ModCurveMode::power;
        s.rangeEnabled = range.enabled;
        // The finite test has to come before the clamp, since std::clamp passes NaN through.
        s.rangeMinimum = std::isfinite(range.minimum) ? std::clamp(range.minimum, -1.0f, 1.0f) : 0.0f;
        s.rangeMaximum = std::isfinite(range.maximum) ? std::clamp(range.maximum, -1.0f, 1.0f) : 0.0f;
    }
    // The slots must be in place before evaluate() runs, or the frame would reflect the routes of
    // the previous call.
    macroMatrix.setSlots(slots);
    return macroMatrix.evaluate(sources);
}
} // namespace tembra::ui
