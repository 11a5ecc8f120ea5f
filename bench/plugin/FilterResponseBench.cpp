// One filter response curve (240 points measured through a fresh engine
// filter) per model, kernel and circuit switch at cutoff 1 kHz, resonance
// 0.5, and at 20 Hz (the longest impulse responses); prints microseconds per
// curve and the slowest case.
#include "bench/plugin/BenchSupport.h"
#include "ui/filters/FilterMagnitudeResponse.h"

#include <string>
#include <vector>

using namespace tembra::bench;
using tembra::ui::FilterPreviewState;
using tembra::ui::resolveFilterPreviewState;

// Builds 34 filter states up front, then times each at both cutoffs, 68 curves in all, keeping the
// largest median for the budget line at the end.
int main()
{
    struct Case
    {
        std::string name;
        FilterPreviewState state;
    };
    std::vector<Case> cases;
    const char* families[] = { "Clean / Multi", "Ladder", "State Variable", "Formant", "Comb" };
    // Families are numbered from 1 in the call, hence the f - 1 for the name; the circuits below
    // work the same way.
    for (int f = 1; f <= 5; ++f)
        cases.push_back({ families[f - 1], resolveFilterPreviewState(0, 0, f, 0, true, false, 0, 0, 1, { 0.3f, 0.3f }) });
    const char* circuits[] = { "Palisade", "Contour", "Cinder", "Compass", "Prism", "OTA 12" };
    for (int c = 1; c <= 6; ++c)
        cases.push_back({ circuits[c - 1], resolveFilterPreviewState(0, 0, 0, 1, false, false, c, 1, 1, { 0.3f, 0.3f }) });
    cases.push_back({ "Voltage LP", resolveFilterPreviewState(0, 0, 0, 0, false, true, 0, 0, 1, { 0.0f, 0.0f }) });
    // The kernel is written into the state after it has been resolved, so the resolver's own
    // choice is replaced for that field and kept for the rest.
    for (int k = 1; k <= 14; ++k)
    {
        auto s = resolveFilterPreviewState(0, 0, 1, 1, false, false, 0, 0, 1, { 0.0f, 0.0f });
        s.vectorKernel = k;
        cases.push_back({ "vector kernel " + std::to_string(k), s });
    }
    for (int k = 1; k <= 4; ++k)
    {
        auto s = resolveFilterPreviewState(0, 0, 1, 1, false, false, 0, 0, 1, { 0.0f, 0.0f });
        s.phaseKernel = k;
        s.allpassStages = 32;
        s.phaseFeedback = 0.6f;
        cases.push_back({ "phase kernel " + std::to_string(k), s });
    }
    auto drive = resolveFilterPreviewState(0, 0, 1, 1, false, false, 0, 0, 1, { 0.0f, 0.0f });
    drive.feedbackDrive = true;
    cases.push_back({ "feedback drive", drive });
    for (int sw = 0; sw < 3; ++sw)
    {
        // The conditional yields the member itself, not a copy, so exactly one switch is set per
        // pass. The label below repeats the same order and must change with it.
        auto s = resolveFilterPreviewState(0, 0, 1, 1, true, false, 0, 0, 1, { 0.0f, 0.0f });
        (sw == 0 ? s.steepSplit : sw == 1 ? s.cascadeCircuit : s.phaseBlend) = true;
        cases.push_back({ sw == 0 ? "steep split" : sw == 1 ? "tapped cascade" : "phase blend", s });
    }

    // Starting at zero lets the first measured case take the lead, and the strict comparison keeps
    // the earlier case on a tie.
    double slowest = 0.0;
    std::string slowestName;
    for (double cutoff : { 1000.0, 20.0 })
        for (const auto& c : cases)
        {
            tembra::ui::FilterResponseInputs in;
            in.cutoffHz = cutoff;
            in.resonance = 0.5;
            in.state = c.state;
            const std::string label = c.name + " @ " + std::to_string(static_cast<int>(cutoff)) + " Hz";
            // Only the time matters, so the curve is discarded. `measure` returns milliseconds,
            // which the summary multiplies by 1000: 0.25 ms prints as 250 us.
            const double ms = measure(label.c_str(), 9, [&] { (void) tembra::ui::sampleFilterResponse(in); });
            if (ms > slowest)
            {
                slowest = ms;
                slowestName = label;
            }
        }
    std::printf("slowest curve: %s, %.0f us per curve\n", slowestName.c_str(), slowest * 1000.0);

    // A graph that asks for one frequency at a time (the HOME page does).
    auto cinder = resolveFilterPreviewState(0, 0, 0, 1, false, false, 3, 0, 1, { 0.3f, 0.3f });
    // Raised before use, so the nine runs take 1001 to 1009 Hz, and all calls within a run share
    // one cutoff. The printed median covers the whole set of calls, not a single one.
    double cutoff = 1000.0;
    measure("240 single-frequency calls, Cinder", 9, [&] {
        cutoff += 1.0; // a new filter each run
        for (int i = 0; i < tembra::ui::filterResponsePointCount; ++i)
            (void) tembra::ui::effectiveFilterPreviewDb(tembra::ui::filterResponseFrequency(i), cutoff, 0.5, cinder, 0,
                                                        0, 0.0, 0.0);
    });
    // Judges the slowest full curve only; the single-frequency figure above is printed but does
    // not enter the budget.
    reportBudget("slowest filter response curve", slowest, 16.0);
    return 0;
}
