// One pointer event at a point of a component, delivered through a window's
// peer as the operating system would, with the left button down or up.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace tembra::test::window
{
inline void peerPointer(juce::ComponentPeer& peer, juce::Component& target, juce::Point<float> local, bool buttonDown)
{
    const auto inPeer = peer.globalToLocal(target.localPointToGlobal(local));
    juce::ModifierKeys::currentModifiers = buttonDown ? juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier)
                                                      : juce::ModifierKeys();
    peer.handleMouseEvent(juce::MouseInputSource::InputSourceType::mouse, inPeer, juce::ModifierKeys::currentModifiers,
                          juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                          juce::Time::currentTimeMillis());
    juce::MessageManager::getInstance()->runDispatchLoopUntil(5);
}
} // namespace tembra::test::window
