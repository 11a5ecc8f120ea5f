#include "ui/foundation/ShowingCheck.h"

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

// A few windows show at once (the editor, a dialog, a pop-over); beyond
// them a window is asked again.
struct PassAnswers
{
    int depth = 0;
    std::array<MinimisedAnswer, 4> answers {};
    std::size_t used = 0;
};

PassAnswers& passAnswers()
{
    static PassAnswers answers;
    return answers;
}

bool minimised(const juce::ComponentPeer& peer)
{
    auto& pass = passAnswers();
    if (pass.depth == 0)
        return peer.isMinimised();
    for (std::size_t i = 0; i < pass.used; ++i)
        if (pass.answers[i].peer == &peer)
            return pass.answers[i].minimised;
    const bool answer = peer.isMinimised();
    if (pass.used < pass.answers.size())
        pass.answers[pass.used++] = { &peer, answer };
    return answer;
}
} // namespace

ShowingPass::ShowingPass()
{
    auto& pass = passAnswers();
    if (pass.depth++ == 0)
        pass.used = 0;
}

ShowingPass::~ShowingPass()
{
    --passAnswers().depth;
}

bool showing(const juce::Component& component)
{
    const juce::Component* c = &component;
    for (;;)
    {
        if (!c->isVisible())
            return false;
        const auto* parent = c->getParentComponent();
        if (parent == nullptr)
            break;
        c = parent;
    }
    const auto* peer = c->getPeer();
    return peer != nullptr && !minimised(*peer);
}
} // namespace tembra::ui
