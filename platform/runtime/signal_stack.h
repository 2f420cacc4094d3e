#pragma once
// A signal stack for the calling thread. A stack overflow can only be reported from a
// stack of its own, and signal stacks belong to one thread each: every thread the
// application starts calls this first.

namespace quill::runtime {

// Gives the calling thread its own alternate signal stack unless it has one; freed when
// the thread ends. Cheap to call again. Does nothing when no memory is left for it.
void ensure_signal_stack() noexcept;

}  // namespace quill::runtime
