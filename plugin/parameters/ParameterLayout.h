// The complete, ordered list of host parameter declarations. Position in the
// list is the parameter's index in the host's parameter list; the count, the
// order and every field are a contract with hosts, saved states and the
// compiled factory collection.
#pragma once

#include "plugin/parameters/ParameterDeclaration.h"

#include <cstddef>
#include <memory>
#include <vector>

namespace tembra::parameters
{
// Number of parameters of the finished layout.
inline constexpr std::size_t fullParameterCount = 23661;

// Builds the list afresh: the same declarations in the same order on every call. [any]
std::vector<ParameterDeclaration> buildParameterDeclarations();

// The list built once on first use (thread-safe) and kept for the process. [any]
const std::vector<ParameterDeclaration>& parameterDeclarations();

// The list for readers that need it only while they build tables of their own
// (the processor's parameter texts and shapes, the FX slot defaults): built on
// the first call, shared by every call while a holder keeps it, and freed with
// the last holder, so a process that made its tables holds no declarations.
// Shares parameterDeclarations()'s list once that one exists. [any]
std::shared_ptr<const std::vector<ParameterDeclaration>> borrowParameterDeclarations();

} // namespace tembra::parameters
