// Which parameter values the tree state records in its undo manager (the
// patched framework file, see README.md): a value written inside a change
// gesture on the message thread is the editor's own and becomes an undo action
// when it is flushed into the tree; every other value (the host's automation,
// its undo, a state restore, an undo step) is written without the undo manager.
#pragma once

namespace tembra
{
// [message] Defined in the patched framework file; use the scope below.
void beginParameterWritesOutsideHistory() noexcept;
void endParameterWritesOutsideHistory() noexcept;

// [message] While one is alive on this thread, values written here in a change
// gesture are not the editor's (controllers, learned assignments): they are
// flushed into the tree without the undo manager, as host values are.
class ScopedParameterWritesOutsideHistory
{
public:
    ScopedParameterWritesOutsideHistory() noexcept { beginParameterWritesOutsideHistory(); }
    ~ScopedParameterWritesOutsideHistory() { endParameterWritesOutsideHistory(); }
    ScopedParameterWritesOutsideHistory(const ScopedParameterWritesOutsideHistory&) = delete;
    ScopedParameterWritesOutsideHistory& operator=(const ScopedParameterWritesOutsideHistory&) = delete;
};
} // namespace tembra
