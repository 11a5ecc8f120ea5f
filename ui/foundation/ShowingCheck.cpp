/*
 * Decides whether a component shows by walking up its parents for visibility first; the top-level
 * window is asked whether it is minimised only when they are all visible. Answers land in two
 * small tables in one function-local static: one serves the outermost ShowingPass, the other keeps
 * the times of "not minimised" answers across passes. showing takes answers from the first table
 * alone, while showingRecently tries the second and then falls back to the same path. The static
 * has no lock, so callers must share one thread.
 */
#include "ui/foundation/ShowingCheck.h"

#include <algorithm>
#include <array>

namespace tembra::ui
{
namespace
{
struct MinimisedAnswer
{
    const juce::ComponentPeer* peer = nullptr;
    bool minimised = false;
};

struct RecentAnswer
{
    const juce::ComponentPeer* peer = nullptr;
    double timeMs = 0.0;
};

// A few windows show at once (the editor, a dialog, a pop-over); beyond
// them a window is asked again.
struct PassAnswers
{
    int depth = 0;
    std::array<MinimisedAnswer, 4> answers {};
    std::size_t used = 0;
    std::array<RecentAnswer, 4> notMinimised {}; // when each window last answered so
    std::size_t nextSlot = 0;
};

PassAnswers& passAnswers()
{
    static PassAnswers answers;
    return answers;
}

double counterMs()
{
    return juce::Time::getMillisecondCounterHiRes();
}

ShowingClock& clockInUse()
{
    static ShowingClock clock = counterMs;
    return clock;
}

RecentAnswer* recentAnswer(PassAnswers& pass, const juce::ComponentPeer& peer)
{
    for (auto& recent : pass.notMinimised)
        if (recent.peer == &peer)
            return &recent;
    return nullptr;
}

// Asks the window and keeps the time of a "not minimised" answer.
bool askWindow(PassAnswers& pass, const juce::ComponentPeer& peer)
{
    const bool answer = peer.isMinimised();
    auto* recent = recentAnswer(pass, peer);
    if (answer)
    {
        if (recent != nullptr)
            *recent = {};
    }
    else
    {
        if (recent == nullptr)
        {
            // Slots 0 to 3 are filled in turn and then 0 again, so a fifth window pushes one out,
            // which is then asked afresh.
            recent = &pass.notMinimised[pass.nextSlot];
            pass.nextSlot = (pass.nextSlot + 1) % pass.notMinimised.size();
        }
        *recent = { &peer, clockInUse()() };
    }
    return answer;
}

bool minimised(const juce::ComponentPeer& peer)
{
    auto& pass = passAnswers();
    // Outside a pass nothing would empty the per-pass table, so it is neither read nor filled.
    if (pass.depth == 0)
        return askWindow(pass, peer);
    for (std::size_t i = 0; i < pass.used; ++i)
        if (pass.answers[i].peer == &peer)
            return pass.answers[i].minimised;
    const bool answer = askWindow(pass, peer);
    if (pass.used < pass.answers.size())
        pass.answers[pass.used++] = { &peer, answer };
    return answer;
}

bool minimisedRecently(const juce::ComponentPeer& peer)
{
    auto& pass = passAnswers();
    if (const auto* recent = recentAnswer(pass, peer))
    {
        const double age = clockInUse()() - recent->timeMs;
        // The lower bound rejects an answer stamped later than the clock now reads. An answer from
        // 1000 ms still holds at 1099 and is asked again at 1100.
        if (age >= 0.0 && age < notMinimisedBelievedMs)
        {
            // The rest of this pass takes the same answer.
            if (pass.depth > 0 && pass.used < pass.answers.size()
                && std::none_of(pass.answers.begin(), pass.answers.begin() + static_cast<std::ptrdiff_t>(pass.used),
                                [&peer](const MinimisedAnswer& a) { return a.peer == &peer; }))
                pass.answers[pass.used++] = { &peer, false };
            return false;
        }
    }
    return minimised(peer);
}

const juce::ComponentPeer* visiblePeer(const juce::Component& component)
{
    const juce::Component* c = &component;
    for (;;)
    {
        if (!c->isVisible())
            return nullptr;
        const auto* parent = c->getParentComponent();
        if (parent == nullptr)
            break;
        c = parent;
    }
    return c->getPeer();
}
} // namespace

void setShowingClock(ShowingClock clock)
{
    clockInUse() = clock != nullptr ? clock : counterMs;
    // Times taken from the previous clock cannot be compared with the new one's.
    passAnswers().notMinimised = {};
}

ShowingPass::ShowingPass()
{
    auto& pass = passAnswers();
    // Nested passes share the outermost one's answers: only the step from depth 0 to 1 empties the
    // table.
    if (pass.depth++ == 0)
        pass.used = 0;
}

ShowingPass::~ShowingPass()
{
    --passAnswers().depth;
}

bool showing(const juce::Component& component)
{
    const auto* peer = visiblePeer(component);
    return peer != nullptr && !minimised(*peer);
}

bool showingRecently(const juce::Component& component)
{
    const auto* peer = visiblePeer(component);
    return peer != nullptr && !minimisedRecently(*peer);
}
} // namespace tembra::ui
