// The pad's entry to the motion exchange. The exchange document and its file
// dialogs are not part of the editor yet: until they are, the four actions
// leave the motion and the clipboard untouched.
#include "ui/vector/Tembra3VectorPad.h"

void Tembra3VectorPad::exchangeMotion(int operation)
{
    juce::ignoreUnused(operation);
}
