// Installs the crash recorder, then dies the way its argument says.

#include <sys/mman.h>
#include <unistd.h>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>

#include <asio/post.hpp>

#include "platform/runtime/runtime.h"
#include "src/crash/crash_recorder.h"

namespace {

// Deep enough to run off any thread's stack; the frames are used after the call, so
// the recursion cannot become a loop.
[[gnu::noinline]] int overflow(std::uintmax_t depth) {
    volatile char frame[4096];
    frame[0] = static_cast<char>(depth);
    if (depth == 0) return frame[0];
    return overflow(depth - 1) + frame[0];
}

// Stands for the web engine: it installs its handler after the recorder's and passes a
// signal that is not its own to the handler it found, by calling it.
struct sigaction engine_found {};
void engine_handler(int signal_number, siginfo_t* info, void* context) {
    if ((engine_found.sa_flags & SA_SIGINFO) != 0) engine_found.sa_sigaction(signal_number, info, context);
}
void install_engine_handler(int flags) {
    struct sigaction engine {};
    engine.sa_sigaction = engine_handler;
    engine.sa_flags = SA_SIGINFO | flags;
    sigemptyset(&engine.sa_mask);
    ::sigaction(SIGSEGV, &engine, &engine_found);
}

// A coroutine function, not a lambda: its frame keeps the runtime it was given.
asio::awaitable<void> overflow_on_blocking_pool(quill::runtime::Runtime& runtime) {
    co_await runtime.run_blocking([] { return overflow(UINTMAX_MAX); });
}

}  // namespace

int main(int argc, char** argv) {
    quill::crash::install_crash_recorder();
    const std::string_view how = argc > 1 ? argv[1] : "";
    if (how == "abort") std::abort();
    if (how == "segfault") {
        // A page that may not be touched: a real fault that no sanitizer reports first.
        auto* page = static_cast<volatile char*>(::mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
        page[0] = 1;
    }
    if (how == "overflow") return overflow(UINTMAX_MAX);
    if (how == "engine-then-overflow" || how == "engine-on-its-stack-then-overflow") {
        install_engine_handler(how == "engine-then-overflow" ? 0 : SA_ONSTACK);
        quill::crash::keep_crash_recorder_first();
        return overflow(UINTMAX_MAX);
    }
    if (how == "overflow-on-worker" || how == "overflow-on-blocking-pool") {
        quill::runtime::Runtime runtime(1, 1);
        if (how == "overflow-on-worker") {
            asio::post(runtime.executor(), [] { overflow(UINTMAX_MAX); });
        } else {
            runtime.spawn(overflow_on_blocking_pool(runtime));
        }
        for (;;) ::pause();
    }
    if (how == "throw-text") throw std::runtime_error("pool " + std::to_string(7) + " is broken");
    if (how == "throw-number") throw 7;
    if (how == "fatal-error") {
        quill::crash::record_fatal_error("unable to create thread with 8MiB stack");
        return 101;
    }
    if (how == "move-then-abort" && argc > 2) {
        // The data root turns up only after installation.
        std::filesystem::current_path(argv[2]);
        quill::crash::refresh_crash_log_path();
        std::abort();
    }
    return 0;
}
