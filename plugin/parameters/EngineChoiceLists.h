// Choice-text lists of the oscillator engines that several later families
// reuse: the FM algorithm list, the FM index source list and the source
// shape list. Each is built once (thread-safe) and shared.
#pragma once

#include "plugin/parameters/ParameterDeclaration.h"

namespace tembra::parameters
{
const ChoiceTexts& fmAlgorithmList();  // "Serial D>C>B>A" ... "Four Carriers"
const ChoiceTexts& fmIndexSourceList(); // "Off", LFO 1-4, ENV 2-4, Macro 1-8, "Velocity"
const ChoiceTexts& sourceShapeList();   // "Saw", "Pulse", "Triangle", "Sine"
} // namespace tembra::parameters
