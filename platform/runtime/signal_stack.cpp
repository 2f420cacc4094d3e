#include "platform/runtime/signal_stack.h"

#include <sys/mman.h>
#include <unistd.h>
#include <csignal>
#include <cstddef>

namespace quill::runtime {
namespace {

// Room for the crash recorder's handler and whatever handler it passes the signal to.
constexpr std::size_t stack_size = 128 * 1024;

// Owns this thread's stack; at thread exit the stack is switched off before it is
// unmapped, so a late signal never runs on freed memory.
struct ThreadSignalStack {
    void* memory = nullptr;

    ~ThreadSignalStack() {
        if (memory == nullptr) return;
        stack_t off{};
        off.ss_flags = SS_DISABLE;
        ::sigaltstack(&off, nullptr);
        ::munmap(memory, stack_size);
    }
};

thread_local ThreadSignalStack this_thread_stack;

}  // namespace

void ensure_signal_stack() noexcept {
    if (this_thread_stack.memory != nullptr) return;
    stack_t current{};
    // One set up by someone else (the sanitizer runtime, for one) is kept.
    if (::sigaltstack(nullptr, &current) == 0 && (current.ss_flags & SS_DISABLE) == 0) return;
    void* memory = ::mmap(nullptr, stack_size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
    if (memory == MAP_FAILED) return;
    stack_t ours{};
    ours.ss_sp = memory;
    ours.ss_size = stack_size;
    if (::sigaltstack(&ours, nullptr) != 0) {
        ::munmap(memory, stack_size);
        return;
    }
    this_thread_stack.memory = memory;
}

}  // namespace quill::runtime
