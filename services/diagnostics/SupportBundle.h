// The support ZIP: "system.txt" first, then the chosen session texts under
// their own names, all deflated at level 6, flat. The archive is built in
// memory (a dozen texts of at most 1 MiB) and reaches the target through a
// temporary file and an atomic replace, so a failed export leaves an
// existing target as it was.
#pragma once

#include "services/diagnostics/DiagnosticSessionFiles.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <vector>

namespace tembra::services::diagnostics
{
// Writes the archive; false when `shouldStop` answered true between (or
// inside) entries, or when the target could not be written. A session text
// that cannot be read becomes an empty entry. [any; the log thread]
bool writeSupportBundle(const juce::File& target, const juce::String& systemText, const std::vector<SessionFile>& files,
                        const std::function<bool()>& shouldStop);
} // namespace tembra::services::diagnostics
