// A parameter's child tree with room for exactly its properties (defined in the
// patched framework file, see README.md).
#pragma once

namespace juce
{
class ValueTree;
} // namespace juce

namespace tembra
{
// [message] Leaves the property list of `tree` with room for its properties
// only, when it holds fewer than three: the list keeps room for eight after
// its first property (about 150 bytes a parameter, ~25,700 parameters). The
// tree's properties, their order and values are unchanged. Only for a tree
// nothing listens to yet: it sends two property changes of its own.
void fitParameterTreeProperties(juce::ValueTree& tree);
} // namespace tembra
