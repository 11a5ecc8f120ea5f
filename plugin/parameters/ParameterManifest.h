// A machine-readable manifest of the layout: one tab-separated line per
// parameter with position, ID, name, kind, start, end, interval, skew,
// default, normalised default, flags and choice texts. Floats are written in
// their shortest exact form, so a change in the last bit shows.
#pragma once

#include "plugin/parameters/ParameterDeclaration.h"

#include <cstddef>
#include <ostream>
#include <string>
#include <vector>

namespace tembra::parameters
{
// The column header line (starts with '#').
std::string parameterManifestHeader();

std::string parameterManifestLine(std::size_t position, const ParameterDeclaration& declaration);

// Header, then one line per declaration.
void writeParameterManifest(std::ostream& out, const std::vector<ParameterDeclaration>& declarations);

// Shortest decimal text that reads back as exactly this float.
std::string exactFloatText(float value);

} // namespace tembra::parameters
