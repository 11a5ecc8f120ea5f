/*
 * Each refresh reads the route parameters through cached pointers, decodes them into route
 * records, then adds up, per shown target slider, how far the routes that reach it can push it
 * down and up. Those two sums are offsets in normalised travel; they become slider positions
 * through the law that fits the control: its own FX law, octaves, value travel or plain travel.
 * The result is left in the slider's properties, and a repaint follows when it changed. The
 * pointer cache is filled on the first refresh and not again, so one object has to stay with one
 * processor state. Route records are rebuilt before any slider is visited, because the slider step
 * reads them.
 */
#include "ui/modulation/ModulationRangeDisplay.h"

#include "engine/effects/ContourEqualizerCurve.h"
#include "engine/effects/FxCatalogue.h"
#include "engine/effects/FxDetailControls.h"
#include "engine/effects/FxTankParameterIds.h"
#include "engine/modulation/ModDestination.h"
#include "plugin/processor/PluginProcessor.h"
#include "ui/modulation/ModulationRouteEncoding.h"

#include <cmath>
#include "ui/foundation/ShowingCheck.h"

namespace tembra::ui
{
namespace
{
using Scope = ModulationScope;

const juce::Identifier rangeMinId("tembraModRangeMin"), rangeMaxId("tembraModRangeMax"),
    routeCountId("tembraModRouteCount");

// Indices into modulationRouteFields, so the numbers must follow the order of that array. It is
// unscoped so that the names convert to int where a field is looked up.
enum RouteField
{
    enabled = 0, destination = 2, fxTarget = 3, amount = 4, polarity = 5, synthTargetCode = 7, fxTargetCode = 8,
    fxTargetWide = 9, synthTargetWide = 10, synthTargetV2 = 11
};

// What an FX destination code controls (slots 0-based): kind 0 a slot strip
// (control 0 input, 1 output, 2 mix), 1..3 a character unit (Vortrix, Ferrix,
// Glowmelt), 4 a generated parameter; -1 for none.
struct FxControl
{
    int kind = -1, slot = -1, control = -1;
};

// The ranges with 8 added to the slot continue an earlier range for slots 8 to 15, which is why
// one kind appears in two places. In the character ranges a unit takes 32 codes, 4 per slot: code
// 70 gives 45 / 32 + 1 = kind 2, 45 / 4 % 8 = slot 3 and 45 % 4 = control 1.
FxControl classifyFx(int c)
{
    if (c >= 1 && c <= 24)
        return { 0, (c - 1) / 3, (c - 1) % 3 };
    if (c >= 25 && c <= 120)
        return { (c - 25) / 32 + 1, ((c - 25) / 4) % 8, (c - 25) % 4 };
    if (c >= 121 && c <= 144)
        return { 0, (c - 121) / 3 + 8, (c - 121) % 3 };
    if (c >= 145 && c <= 240)
        return { (c - 145) / 32 + 1, ((c - 145) / 4) % 8 + 8, (c - 145) % 4 };
    // Sixteen controls for each of sixteen slots: code 241 is slot 0 control 0, code 496 is slot
    // 15 control 15.
    if (c >= 241 && c <= 496)
        return { 4, (c - 241) / 16, (c - 241) % 16 };
    return {};
}

// The control of a character unit that moves in octaves (Body, Tone, Tone).
bool characterOctaveControl(const FxControl& fx)
{
    return ((fx.kind == 1 || fx.kind == 2) && fx.control == 1) || (fx.kind == 3 && fx.control == 3);
}

// Synth targets that a full route moves by half their travel instead of all of it.
bool halfDepthDestination(int d)
{
    switch (d)
    {
        case 3: case 5: case 6: case 7: case 8: case 11: case 19: case 20: case 21: case 22: case 31: case 36:
        case 45: case 46: case 47:
            return true;
        default:
            return false;
    }
}

// Depth of a route to destination `routed` on a synth target `target`; 0 when it does not reach it.
double synthDepth(int routed, int target)
{
    // An exact match is settled first, so the group codes 31 and 36 still get their 0.5 when the
    // target carries the same code.
    if (routed == target)
        return halfDepthDestination(target) ? 0.5 : 1.0;
    auto in = [target](std::initializer_list<int> targets) {
        return std::find(targets.begin(), targets.end(), target) != targets.end();
    };
    // These routed codes are groups: one route reaches several targets at once. It works one way
    // only; a route to 5 does not reach target 31, but a route to 31 reaches 5 with depth 0.5.
    switch (routed)
    {
        case 30: return in({ 1, 2, 17, 18 }) ? 1.0 : 0.0;
        case 31: return in({ 5, 6, 19, 20 }) ? 0.5 : 0.0;
        case 32: return in({ 15, 16, 25, 26 }) ? 1.0 : 0.0;
        case 36: return in({ 3, 11 }) ? 0.5 : 0.0;
        case 37: return in({ 4, 12 }) ? 1.0 : 0.0;
        default: return 0.0;
    }
}

double clampRow(double v, double minimum, double maximum)
{
    return juce::jlimit(minimum, maximum, v);
}

// An offset of 1 is the whole row: 5 in a row 0..20 with x = 0.25 becomes 10.
double linearLaw(double v, double x, double minimum, double maximum)
{
    return clampRow(v + x * (maximum - minimum), minimum, maximum);
}

// Curvature k spreads the row exponentially; the value is clamped into the
// row first, since a value outside it would take the logarithm of a negative.
double exponentialLaw(double v, double x, double minimum, double maximum, double k)
{
    // Without an offset the value comes back untouched, free of rounding drift from the log and
    // exp pair. An empty row would divide by zero below. k must not be 0 either, which rowLaw
    // ensures by coming here for positive curves only.
    if (x == 0.0 || maximum <= minimum)
        return v;
    const double inside = clampRow(v, minimum, maximum);
    const double span = std::expm1(k);
    // Inverts the curve to get a position: the row minimum gives 0 and the maximum gives
    // log1p(expm1(k)) / k = 1. The offset is then added to the position, not to the value.
    const double pos = std::log1p(span * (inside - minimum) / (maximum - minimum)) / k;
    // Worked for a row 1000..10000 with k = 6: from 1000 an offset of 0.5 gives expm1(3) * 9000 /
    // expm1(6) + 1000, about 1427, far below the arithmetic middle.
    return std::expm1(k * juce::jlimit(0.0, 1.0, pos + x)) * (maximum - minimum) / span + minimum;
}

double rowLaw(const FxControlSpec& row, double v, double x)
{
    return row.curve > 0.0f ? exponentialLaw(v, x, row.minimum, row.maximum, row.curve)
                            : linearLaw(v, x, row.minimum, row.maximum);
}

// 1-based index that follows `prefix` in `field` when the rest is digits only, else 0.
int fieldIndex(const juce::String& field, const char* prefix, int highest)
{
    if (!field.startsWith(prefix))
        return 0;
    const auto digits = field.substring(juce::String(prefix).length());
    // The rest must be one or two digits and nothing else, so a longer field name that merely
    // begins the same way is not taken for a numbered control.
    if (digits.isEmpty() || digits.length() > 2 || !digits.containsOnly("0123456789"))
        return 0;
    const int n = digits.getIntValue();
    return n >= 1 && n <= highest ? n : 0;
}

std::pair<double, bool> tankValue(const juce::String& field, double v, double x)
{
    // The ID table and the spec table are read with the same row index, so their orders have to
    // match.
    for (std::size_t row = 0; row < tankParameterIds.size(); ++row)
        if (field == tankParameterIds[row])
            return { rowLaw(fxTankControlSpecs()[row], v, x), true };
    return { 0.0, false };
}

std::pair<double, bool> equalizerValue(const juce::String& field, double v, double x)
{
    if (const int n = fieldIndex(field, "ParamEQP", 12); n != 0)
    {
        // Controls come in threes per band: n = 5 gives band 1, column 1. Column 0 is a frequency
        // and goes through the equalizer's own curve; the other two move linearly even if their
        // row has a curvature.
        const int band = (n - 1) / 3, column = (n - 1) % 3;
        if (column == 0)
            return { contourEqualizerModulatedFrequency(static_cast<float>(v), static_cast<float>(x), band), true };
        const auto& row = expandedFxSpec(static_cast<int>(FxKind::parametricEq)).controls[static_cast<std::size_t>(n - 1)];
        return { linearLaw(v, x, row.minimum, row.maximum), true };
    }
    if (field == "ContourEQFrequencyV39")
        return { exponentialLaw(v, x, 1000.0, 10000.0, 6.0), true };
    // The factor is the width of the clamp range, here and in the two cases below, so an offset of
    // 1 crosses the whole control: 36 from -18 to 18, and 14.9 from 0.1 to 15.
    if (field == "ContourEQGainV39")
        return { clampRow(v + 36.0 * x, -18.0, 18.0), true };
    if (field == "ContourEQQV39")
        return { clampRow(v + 14.9 * x, 0.1, 15.0), true };
    if (field == "ContourEQScaleV39")
        return { clampRow(v + 100.0 * x, 0.0, 100.0), true };
    return { 0.0, false };
}

std::pair<double, bool> bandsValue(const juce::String& field, double v, double x)
{
    if (const int n = fieldIndex(field, "BandsP", 16); n != 0)
        return { rowLaw(fxBandsControlSpecs()[static_cast<std::size_t>(n - 1)], v, x), true };
    return { 0.0, false };
}

std::pair<double, bool> peakValue(const juce::String& field, double v, double x)
{
    const int n = fieldIndex(field, "PeakP", 7);
    if (n == 0)
        return { 0.0, false };
    // The seventh control is a switch, so the modulated value snaps to one side: off (0) with an
    // offset of 0.5 shows as on.
    if (n == 7)
        return { v + x >= 0.5 ? 1.0 : 0.0, true };
    return { rowLaw(fxPeakControlSpecs()[static_cast<std::size_t>(n - 1)], v, x), true };
}
} // namespace

// The slider is recognised by the parameter ID stored in its properties, and the slot's current
// type decides which fields and laws apply. The second member of the result tells a refusal apart
// from a real value of 0.
std::pair<double, bool> independentFxDisplayValue(Tembra3AudioProcessor& processor, int slot, const juce::Slider& slider,
                                                  double offset)
{
    if (slot < 0 || slot > 15)
        return { 0.0, false };
    const juce::String prefix = "fxSlot" + juce::String(slot + 1);
    const auto id = slider.getProperties()["tembraParameterId"].toString();
    // The digit test keeps slot 1 from claiming the IDs of slots 10 to 16, since "fxSlot1" is also
    // the start of "fxSlot12".
    if (!id.startsWith(prefix) || juce::CharacterFunctions::isDigit(id[prefix.length()]))
        return { 0.0, false };
    const auto field = id.substring(prefix.length());

    const auto type = static_cast<FxKind>(processor.getFxSlotType(slot));
    const char* circuit = nullptr;
    switch (type)
    {
        case FxKind::space: circuit = "TankCircuitV42"; break;
        case FxKind::stereo: circuit = "MixerCircuitV45"; break;
        case FxKind::fuzz: circuit = "DriveCircuitV38"; break;
        case FxKind::parametricEq: circuit = "ContourEQV39"; break;
        case FxKind::dynamics: circuit = "BandsCircuitV43"; break;
        case FxKind::compressorV2: circuit = "PeakCircuitV44"; break;
        default: return { 0.0, false };
    }
    // Each of these types has a switch parameter for its circuit. A missing switch counts as off,
    // and the caller then falls back to its general laws.
    const auto* circuitOn = processor.getParameterState().getRawParameterValue(prefix + circuit);
    if (circuitOn == nullptr || circuitOn->load() < 0.5f)
        return { 0.0, false };

    const double v = slider.getValue();
    // A NaN or infinite offset counts as no modulation, so it cannot spread into the slider
    // position.
    const double x = std::isfinite(offset) ? offset : 0.0;
    switch (type)
    {
        case FxKind::space: return tankValue(field, v, x);
        case FxKind::stereo:
            if (field == "MixerLevelV45")
                return { clampRow(v + 100.0 * x, 0.0, 100.0), true };
            return { 0.0, false };
        case FxKind::fuzz:
            if (field == "DriveAmountV41")
                return { clampRow(v + 48.0 * x, 0.0, 48.0), true };
            // This one moves in octaves, four for a full offset: 1000 with x = 0.5 becomes 4000,
            // and results stop at 200 and 20000.
            if (field == "FuzzP2")
                return { clampRow(v * std::exp2(4.0 * x), 200.0, 20000.0), true };
            return { 0.0, false };
        case FxKind::parametricEq: return equalizerValue(field, v, x);
        case FxKind::dynamics: return bandsValue(field, v, x);
        case FxKind::compressorV2: return peakValue(field, v, x);
        default: return { 0.0, false };
    }
}

// Looking a parameter up by its string ID for every route and field on each refresh would be
// costly, so the atomics are kept. An ID the state does not know leaves a null pointer, which
// readRoutes skips.
void ModulationRangeDisplay::fillCache(const juce::AudioProcessorValueTreeState& state)
{
    for (int route = 0; route < modulationRouteCount; ++route)
    {
        const auto prefix = modulationRoutePrefix(route);
        for (std::size_t f = 0; f < modulationRouteFields.size(); ++f)
            fields[static_cast<std::size_t>(route)][f] = state.getRawParameterValue(prefix + modulationRouteFields[f]);
    }
    filled = true;
}

void ModulationRangeDisplay::readRoutes(const Pass& pass, bool& linked)
{
    const auto& state = pass.processor.getParameterState();
    for (int route = 0; route < modulationRouteCount; ++route)
    {
        const auto& pointers = fields[static_cast<std::size_t>(route)];
        RouteFieldValues values;
        // A missing or non-finite field stays empty instead of becoming 0, because the decoders
        // move on to the next field when one is absent.
        for (std::size_t f = 0; f < pointers.size(); ++f)
            if (pointers[f] != nullptr)
                if (const float v = pointers[f]->load(std::memory_order_relaxed); std::isfinite(v))
                    values[f] = v;
        auto value = [&values](int f) { return values[static_cast<std::size_t>(f)].value_or(0.0f); };

        auto& entry = routes[static_cast<std::size_t>(route)];
        // Cleared before any early exit, so a route that was just disabled keeps nothing from the
        // last pass and is not counted.
        entry = {};
        // Decoded ahead of the enabled test because a disabled route of the selected source still
        // counts as linked. A selected source of -1 matches nothing, since decoded codes start at
        // 0.
        const int source = decodeRouteSource(values, false);
        if (source == pass.selectedSource)
            for (const int f : { destination, fxTarget, synthTargetCode, fxTargetCode, fxTargetWide, synthTargetWide,
                                 synthTargetV2 })
                linked = linked || value(f) > 0.0f;
        if (value(enabled) < 0.5f || source < 1 || source > highestRouteSource)
            continue;

        entry.source = source;
        entry.destination = decodeSynthTarget(values);
        entry.fxDestination = decodeFxTarget(values);
        entry.amount = value(amount);
        // Limited to 0..3 before the integer conversion, so an odd stored value cannot give an
        // unexpected mode.
        entry.polarity = static_cast<int>(juce::jlimit(0.0f, 3.0f, std::trunc(value(polarity))));
        const auto range = pass.processor.getMacroRouteRange(route);
        entry.macroRangeEnabled = range.enabled;
        entry.macroMinimum = range.minimum;
        entry.macroMaximum = range.maximum;

        const int via = decodeRouteSource(values, true);
        const auto s = static_cast<ModSource>(source), v = static_cast<ModSource>(via);
        // An FX destination takes precedence: the synth destination of such a route is ignored
        // here and again in showRange. Whether the combined scope of source and via suits the
        // destination decides if the route is counted.
        if (entry.fxDestination != 0)
        {
            entry.fxScopeAccepted = fxModDestinationAcceptsScope(static_cast<FxModDestination>(entry.fxDestination),
                                                                 combinedModRouteScope(s, Scope::global, v, Scope::global));
            entry.counted = entry.fxScopeAccepted;
        }
        else
        {
            const auto scope = modulationRouteScope(state, source, via, entry.destination, 0);
            entry.counted = modulationTargetAcceptsScope(state, entry.destination, scope);
        }
    }
}

// Works in two stages: first the reach of all matching routes is summed as low and high offsets
// around 0, then both ends are turned into positions from the slider's current value.
void ModulationRangeDisplay::showRange(const Pass& pass, const Tembra3ModulationTargetOverlay& target, juce::Slider& slider)
{
    const int fxCode = target.getFxTarget();
    const auto fx = classifyFx(fxCode);
    const auto& properties = target.getProperties();
    const bool bank = properties.contains("bankControl");
    const bool hertz = slider.getTextValueSuffix() == " Hz";

    double low = 0.0, high = 0.0;
    int count = 0;
    for (const auto& route : routes)
    {
        if (!route.counted)
            continue;
        double d = 0.0;
        if (fxCode != 0)
        {
            if (route.fxDestination != fxCode || !route.fxScopeAccepted)
                continue;
            // Slot strip depths are in slider units, so they are divided by the slider's span: 24
            // on a span of 48 gives 0.5. The floor of 1 prevents division by zero. For generated
            // parameters the call with offset 0 only asks whether the control has its own law; if
            // so that law does the scaling and the depth stays 1, else a Hz slider gets four
            // octaves.
            if (fx.kind == 0)
                d = (fx.control == 0 ? 24.0 : (fx.control == 1 ? 12.0 : 100.0))
                    / std::max(slider.getMaximum() - slider.getMinimum(), 1.0);
            else if (fx.kind == 4)
                d = independentFxDisplayValue(pass.processor, pass.selectedFxSlot, slider, 0.0).second ? 1.0
                                                                                                      : (hertz ? 4.0 : 1.0);
            else
                d = characterOctaveControl(fx) ? 4.0 : 1.0;
        }
        else
        {
            if (route.destination < 1 || route.destination > highestSynthTarget || route.fxDestination != 0)
                continue;
            d = synthDepth(route.destination, target.getTarget());
            if (d == 0.0)
                continue;
        }

        const bool macro = route.source >= 8 && route.source <= 15;
        if (macro && route.macroRangeEnabled)
        {
            // The macro range replaces the route amount. It may run backwards, so the ends are
            // sorted: 0.8 to 0.2 at depth 0.5 adds 0.1 to low and 0.4 to high.
            const double a = d * route.macroMinimum, b = d * route.macroMaximum;
            low += std::min(a, b);
            high += std::max(a, b);
        }
        else
        {
            const double v = d * juce::jlimit(-1.0, 1.0, static_cast<double>(route.amount) / 100.0);
            const bool bipolarSource = modSourceDescriptor(static_cast<ModSource>(route.source)).unipolar == 0;
            // Polarity 1 forces a swing to both sides, 2 forces one side, and other values follow
            // the source's descriptor. An amount of -50 at depth 1 adds -0.5..0.5 in the first
            // case and -0.5..0 in the second.
            if (route.polarity == 1 || (route.polarity != 2 && bipolarSource))
            {
                low -= std::abs(v);
                high += std::abs(v);
            }
            else
            {
                low += std::min(v, 0.0);
                high += std::max(v, 0.0);
            }
        }
        ++count;
    }

    auto& sliderProperties = slider.getProperties();
    // Nothing reaches this slider any more, so the old band is taken away. The repaint is tied to
    // an actual removal, otherwise unmodulated sliders would redraw on every pass.
    if (count == 0)
    {
        bool removed = false;
        for (const auto& key : { rangeMinId, rangeMaxId, routeCountId })
            if (sliderProperties.contains(key))
            {
                sliderProperties.remove(key);
                removed = true;
            }
        if (removed)
            slider.repaint();
        return;
    }

    const double minimum = slider.getMinimum(), maximum = slider.getMaximum(), value = slider.getValue();
    const double p = slider.valueToProportionOfLength(value);
    auto positionOf = [&slider, minimum, maximum](double v) {
        return juce::jlimit(0.0, 1.0, slider.valueToProportionOfLength(juce::jlimit(minimum, maximum, v)));
    };
    // The order of the tests matters: a control's own law comes first, then octaves, then travel
    // in value units, and last a shift along the slider's drawn length, which includes its skew. A
    // generated parameter without its own law falls through to the later cases.
    auto offsetToPosition = [&](double x) {
        if (fx.kind == 4)
            if (const auto shown = independentFxDisplayValue(pass.processor, pass.selectedFxSlot, slider, x); shown.second)
                return positionOf(shown.first);
        const int dial = properties.getWithDefault("bankControl", -1);
        const bool octave = bank && ((fx.kind >= 1 && fx.kind <= 3 && dial == (fx.kind == 3 ? 3 : 1)) || (fx.kind == 4 && hertz));
        // Octave offsets multiply the value: 440 with an offset of 1 lands at 880. Adding to the
        // position instead would misplace the band.
        if (octave)
            return positionOf(value * std::exp2(x));
        if (sliderProperties.contains("tembraPrecisionTravel"))
            return positionOf(value + x * (maximum - minimum));
        return juce::jlimit(0.0, 1.0, p + x);
    };

    const double from = offsetToPosition(low), to = offsetToPosition(high);
    // Exact comparison is enough, because the same inputs give the same doubles again. The count
    // is compared too, as a further route can leave both ends in place, for example when they
    // already sit at the limits.
    const bool changed = !sliderProperties.contains(rangeMinId) || static_cast<double>(sliderProperties[rangeMinId]) != from
                         || !sliderProperties.contains(rangeMaxId) || static_cast<double>(sliderProperties[rangeMaxId]) != to
                         || static_cast<int>(sliderProperties.getWithDefault(routeCountId, -1)) != count;
    if (!changed)
        return;
    sliderProperties.set(rangeMinId, from);
    sliderProperties.set(rangeMaxId, to);
    sliderProperties.set(routeCountId, count);
    slider.repaint();
}

bool ModulationRangeDisplay::refresh(const Pass& pass)
{
    if (!filled)
        fillCache(pass.processor.getParameterState());
    bool linked = false;
    readRoutes(pass, linked);

    const bool selectedHoldsEffect = pass.processor.getFxSlotType(pass.selectedFxSlot) >= 11;
    for (const auto& target : pass.registry.targets())
    {
        auto* slider = target->getTargetControl();
        // A caller's own visibility test replaces the default one when it is set. Sliders passed
        // over here keep their old properties until a later pass finds them shown.
        if (slider == nullptr || !(pass.shown ? pass.shown(*slider) : tembra::ui::showing(*slider)))
            continue;
        // Bank sliders follow the selected slot, so they are left alone while its type is below
        // 11.
        if (target->getProperties().contains("bankControl") && !selectedHoldsEffect)
            continue;
        showRange(pass, *target, *slider);
    }
    return linked;
}
} // namespace tembra::ui
