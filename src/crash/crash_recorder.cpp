#include "src/crash/crash_recorder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <ctime>
#include <exception>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "platform/fs/private_folders.h"
#include "platform/runtime/signal_stack.h"
#include "src/crash/crash_line.h"
#include "src/files/path_rule.h"

namespace quill::crash {

namespace {

constexpr int fatal_signals[] = {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL};
constexpr int fatal_signal_count = sizeof fatal_signals / sizeof fatal_signals[0];
constexpr const char* crash_log_relative_path = ".quill/telemetry/crash.jsonl";

// The crash log's absolute path is worked out ahead of time, outside any handler:
// finding the data root takes allocations and directory walks that a signal handler
// must not make. Two slots let a refresh fill one while a crashing thread may still
// read the other; the pointer switches in one atomic step.
struct CrashLogPath {
    char file[PATH_MAX];
};
CrashLogPath path_slots[2];
std::atomic<const CrashLogPath*> current_path{nullptr};
std::mutex refresh_lock;
// Guards the kept previous actions while the fatal signals are taken (again).
std::mutex take_lock;

struct sigaction previous_actions[fatal_signal_count];
std::terminate_handler previous_terminate = nullptr;
std::atomic<bool> installed{false};

// An uncaught exception is recorded in the terminate handler, whose abort then raises
// SIGABRT on the same thread; this keeps that one error from being recorded twice.
[[gnu::tls_model("initial-exec")]] thread_local bool recorded_on_this_thread = false;

// Set once this thread has handed a fatal signal on. A handler installed after ours that
// keeps ours as its own previous one calls back into it; the second time round the
// signal goes to the default action, so the two never pass it back and forth.
[[gnu::tls_model("initial-exec")]] thread_local bool passed_on_this_thread = false;

// Creates every missing folder above the file, with async-signal-safe calls only.
void create_parent_folders(const char* file) {
    char folder[PATH_MAX];
    std::size_t length = std::strlen(file);
    std::memcpy(folder, file, length + 1);
    while (length > 0 && folder[length - 1] != '/') --length;
    for (std::size_t i = 1; i < length; ++i) {
        if (folder[i] != '/') continue;
        folder[i] = '\0';
        ::mkdir(folder, fs::private_folder_mode);
        folder[i] = '/';
    }
}

// Appends one record; every failure is swallowed so that the kept handler still runs.
void write_record(std::optional<SourcePlace> place, std::string_view message) noexcept {
    const int saved_errno = errno;
    timespec now{};
    std::optional<std::int64_t> seconds;
    if (::clock_gettime(CLOCK_REALTIME, &now) == 0 && now.tv_sec >= 0) seconds = now.tv_sec;
    const CrashLine line(place, message, seconds);

    if (const CrashLogPath* path = current_path.load()) {
        create_parent_folders(path->file);
        const int fd = ::open(path->file, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, fs::private_file_mode);
        if (fd >= 0) {
            std::string_view rest = line.text();
            while (!rest.empty()) {
                const ssize_t written = ::write(fd, rest.data(), rest.size());
                if (written < 0 && errno == EINTR) continue;
                if (written <= 0) break;
                rest.remove_prefix(static_cast<std::size_t>(written));
            }
            ::close(fd);
        }
    }
    errno = saved_errno;
}

// Neither an uncaught exception nor a signal carries a source location.
void record_once(std::string_view message) noexcept {
    if (recorded_on_this_thread) return;
    recorded_on_this_thread = true;
    write_record(std::nullopt, message);
}

const char* signal_message(int signal_number) {
    switch (signal_number) {
        case SIGSEGV: return "fatal signal SIGSEGV (invalid memory access)";
        case SIGABRT: return "fatal signal SIGABRT (aborted)";
        case SIGBUS: return "fatal signal SIGBUS (bus error)";
        case SIGFPE: return "fatal signal SIGFPE (arithmetic error)";
        default: return "fatal signal SIGILL (illegal instruction)";
    }
}

void on_fatal_signal(int signal_number, siginfo_t*, void*) {
    record_once(signal_message(signal_number));
    if (passed_on_this_thread) {
        ::signal(signal_number, SIG_DFL);
        ::raise(signal_number);
        return;
    }
    passed_on_this_thread = true;
    // Hand the signal back to whoever had it before: with the default action restored
    // the re-raised signal, delivered as this handler returns, ends the process by it.
    for (int i = 0; i < fatal_signal_count; ++i) {
        if (fatal_signals[i] == signal_number) ::sigaction(signal_number, &previous_actions[i], nullptr);
    }
    ::raise(signal_number);
}

bool is_ours(const struct sigaction& action) {
    return (action.sa_flags & SA_SIGINFO) != 0 && action.sa_sigaction == on_fatal_signal;
}

void take_fatal_signals() {
    struct sigaction action {};
    action.sa_sigaction = on_fatal_signal;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (int i = 0; i < fatal_signal_count; ++i) {
        struct sigaction current {};
        if (::sigaction(fatal_signals[i], nullptr, &current) != 0 || is_ours(current)) continue;
        ::sigaction(fatal_signals[i], &action, &previous_actions[i]);
    }
}

// Texts thrown as std::exception, std::string or a C string count as the message;
// any other payload is recorded as "panic".
void record_current_exception() {
    const std::exception_ptr current = std::current_exception();
    if (!current) return record_once("panic");
    try {
        std::rethrow_exception(current);
    } catch (const std::exception& error) {
        record_once(error.what());
    } catch (const std::string& text) {
        record_once(text);
    } catch (const char* text) {
        record_once(text != nullptr ? text : "panic");
    } catch (...) {
        record_once("panic");
    }
}

[[noreturn]] void on_terminate() {
    record_current_exception();
    if (previous_terminate != nullptr) previous_terminate();
    std::abort();
}

}  // namespace

void refresh_crash_log_path() {
    std::lock_guard guard(refresh_lock);
    const auto resolved = files::resolve_within_worktree(crash_log_relative_path);
    const std::string file = resolved ? resolved->string() : std::string();
    if (file.empty() || file.size() >= PATH_MAX) {
        current_path.store(nullptr);
        return;
    }
    CrashLogPath* slot = current_path.load() == &path_slots[0] ? &path_slots[1] : &path_slots[0];
    std::memcpy(slot->file, file.c_str(), file.size() + 1);
    current_path.store(slot);
}

void record_fatal_error(std::string_view message, std::source_location where) {
    write_record(SourcePlace{where.file_name(), where.line()}, message);
}

void install_crash_recorder() {
    if (installed.exchange(true)) return;
    refresh_crash_log_path();
    // A stack overflow can only be recorded on a stack of its own.
    runtime::ensure_signal_stack();
    previous_terminate = std::set_terminate(on_terminate);
    std::lock_guard guard(take_lock);
    take_fatal_signals();
}

void keep_crash_recorder_first() {
    if (!installed.load()) return;
    std::lock_guard guard(take_lock);
    take_fatal_signals();
}

}  // namespace quill::crash
