/*
 * Starts child processes with posix_spawn and sees each one through to its reaping. spawn connects
 * three pipes to the child and hands the parent's ends to one of two users. run_to_end serves them
 * from the calling thread in one poll loop until the child's pidfd reports the exit or the limit
 * passes. Child::start gives them to asio stream descriptors and leaves the exit to a watcher
 * thread, which raises the Notifier that Child::wait awaits. Both signal the pid only before it is
 * reaped, since a reaped pid may be given to another process.
 */
#include "platform/runtime/process.h"

#include "platform/runtime/notifier.h"
#include "platform/runtime/signal_stack.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <thread>
#include <utility>

#include <asio/experimental/as_tuple.hpp>
#include <asio/read.hpp>
#include <asio/use_awaitable.hpp>

extern char** environ;

namespace quill::runtime {
namespace {

// Closes what it holds unless released.
class Fd {
public:
    Fd() = default;
    explicit Fd(int fd) : fd_(fd) {}
    Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    // Closes its own descriptor before taking the other's, and leaves the other at -1 so that only
    // one Fd closes it.
    Fd& operator=(Fd&& other) noexcept {
        reset();
        fd_ = std::exchange(other.fd_, -1);
        return *this;
    }
    ~Fd() { reset(); }
    int get() const { return fd_; }
    int release() { return std::exchange(fd_, -1); }
    void reset() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

private:
    int fd_ = -1;
};

struct Pipe {
    Fd read;
    Fd write;
};

// Both ends are close-on-exec, so a child started meanwhile by another thread does not keep them
// open; the dup2 actions in spawn give the child copies without that flag.
std::expected<Pipe, std::string> make_pipe() {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) return std::unexpected(std::string("pipe: ") + std::strerror(errno));
    return Pipe{Fd(ends[0]), Fd(ends[1])};
}

// The parent's ends of the pipes: input is written to, output and errors are read from.
struct Started {
    pid_t pid;
    Fd input;
    Fd output;
    Fd errors;
};

// Everything that must outlive the posix_spawn call, kept in one place.
std::expected<Started, std::string> spawn(const Command& command) {
    auto input = make_pipe();
    auto output = make_pipe();
    auto errors = make_pipe();
    for (const auto* pipe : {&input, &output, &errors}) {
        if (!*pipe) return std::unexpected(pipe->error());
    }

    // posix_spawn wants char* entries; they point into `command`, which must stay unchanged until
    // the call returns.
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(command.program.c_str()));
    for (const auto& arg : command.args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);

    std::vector<char*> envp;
    // An environment that is present but empty still gets its null terminator, so the child starts
    // with no variables; only an absent one falls back to environ below.
    if (command.environment) {
        for (const auto& entry : *command.environment) envp.push_back(const_cast<char*>(entry.c_str()));
        envp.push_back(nullptr);
    }

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input->read.get(), STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, output->write.get(), STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, errors->write.get(), STDERR_FILENO);
    const std::string working_dir = command.working_dir ? command.working_dir->string() : std::string();
    // The directory changes before the program is executed, so a relative program with a slash is
    // found from there: "bin/tool" with working_dir "/srv" runs /srv/bin/tool.
    if (command.working_dir) posix_spawn_file_actions_addchdir_np(&actions, working_dir.c_str());

    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
    if (command.own_group) {
        flags |= POSIX_SPAWN_SETPGROUP;
        posix_spawnattr_setpgroup(&attributes, 0);
    }
    posix_spawnattr_setflags(&attributes, flags);
    // An empty mask, because the child would otherwise inherit the signals blocked in the calling
    // thread.
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    // The application ignores SIGPIPE; a tool gets the default back.
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigdefault(&attributes, &defaults);

    pid_t pid = 0;
    // The PATH searched is the application's own, even when command.environment holds another.
    const bool search = command.program.find('/') == std::string::npos;
    char** env = command.environment ? envp.data() : environ;
    const int error = search ? posix_spawnp(&pid, command.program.c_str(), &actions, &attributes, argv.data(), env)
                             : posix_spawn(&pid, command.program.c_str(), &actions, &attributes, argv.data(), env);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    // posix_spawn returns the error number itself, so errno is not read here.
    if (error != 0) return std::unexpected("failed to start " + command.program + ": " + std::strerror(error));
    // The child's ends close as this function returns. If the parent kept a write end, reading
    // output or errors would never reach the end.
    return Started{pid, std::move(input->write), std::move(output->read), std::move(errors->read)};
}

// The descriptor becomes readable when the process ends, which lets poll wait for the exit
// together with the pipes. It is negative on failure, with the reason in errno.
int open_pidfd(pid_t pid) { return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)); }

int reap(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
    return status;
}

void set_nonblocking(int fd) { ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK); }

// An exit with code 3 sets exit_code to 3 and leaves signal empty; an end by SIGKILL sets signal
// to 9 and leaves exit_code empty.
void describe(int status, Finished& finished) {
    if (WIFEXITED(status)) finished.exit_code = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) finished.signal = WTERMSIG(status);
}

}  // namespace

// Compares the whole name before the first '=', so removing "PATH" keeps "PATHS=x". An entry
// without '=' counts as a name in full.
std::vector<std::string> environment_without(std::span<const std::string_view> names) {
    std::vector<std::string> kept;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string_view text(*entry);
        const auto name = text.substr(0, text.find('='));
        bool removed = false;
        for (const auto candidate : names) removed = removed || candidate == name;
        if (!removed) kept.emplace_back(text);
    }
    return kept;
}

// The second signal is for a child started without own_group: no group bears its pid, so killpg
// does not reach it.
void kill_tree(pid_t pid) {
    if (pid <= 0 || pid == ::getpgrp() || pid == ::getpid()) return;
    ::killpg(pid, SIGKILL);
    ::kill(pid, SIGKILL);
}

std::expected<Finished, std::string> run_to_end(const Command& command, std::string_view input,
                                                std::chrono::milliseconds limit) {
    auto started = spawn(command);
    if (!started) return std::unexpected(started.error());
    const pid_t pid = started->pid;
    Fd exit_fd(open_pidfd(pid));
    if (exit_fd.get() < 0) {
        // The text is taken first because the calls below may overwrite errno. The child is
        // already running, so it must be ended and reaped before giving up.
        const std::string reason = std::strerror(errno);
        kill_tree(pid);
        reap(pid);
        return std::unexpected("pidfd for " + command.program + ": " + reason);
    }
    Fd stdin_fd = std::move(started->input);
    // With nothing to write, the child sees the end of its input at once.
    if (input.empty()) stdin_fd.reset();
    // drain reads until EAGAIN and would hang on a blocking pipe. A blocking write could deadlock
    // too, with the child stuck on a full output pipe while the parent is stuck on its input.
    for (const int fd : {stdin_fd.get(), started->output.get(), started->errors.get()}) {
        if (fd >= 0) set_nonblocking(fd);
    }

    Finished finished;
    finished.pid = pid;
    std::array<Fd*, 2> sources = {&started->output, &started->errors};
    std::array<std::string*, 2> sinks = {&finished.out, &finished.err};
    std::size_t written = 0;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    std::array<char, 65536> buffer;

    // Reads whatever is there now; false once the pipe has ended.
    const auto drain = [&](std::size_t i) {
        for (;;) {
            const ssize_t got = ::read(sources[i]->get(), buffer.data(), buffer.size());
            if (got > 0) {
                sinks[i]->append(buffer.data(), static_cast<std::size_t>(got));
                continue;
            }
            if (got < 0 && errno == EINTR) continue;
            if (got < 0 && errno == EAGAIN) return true;
            // The end of the pipe or a read error closes the source; its descriptor becomes -1,
            // which poll ignores.
            sources[i]->reset();
            return false;
        }
    };

    bool exited = false;
    while (!exited) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        // The cast drops fractions, so less than a millisecond left counts as none. A limit of
        // zero kills the child on the first round.
        if (left.count() <= 0) {
            finished.timed_out = true;
            break;
        }
        std::array<pollfd, 4> watched{};
        watched[0] = {exit_fd.get(), POLLIN, 0};
        watched[1] = {sources[0]->get(), POLLIN, 0};
        watched[2] = {sources[1]->get(), POLLIN, 0};
        watched[3] = {stdin_fd.get(), POLLOUT, 0};
        // Capping each wait keeps the cast to int in range; a quiet child with a limit of 2500 ms
        // is polled for about 1000, 1000 and 500 ms.
        const int ready =
            ::poll(watched.data(), watched.size(), static_cast<int>(std::min<long long>(left.count(), 1000)));
        if (ready < 0 && errno != EINTR) {
            finished.timed_out = true;
            break;
        }
        for (std::size_t i = 0; i < 2; ++i) {
            if (sources[i]->get() >= 0 && (watched[i + 1].revents & (POLLIN | POLLHUP | POLLERR))) drain(i);
        }
        if (stdin_fd.get() >= 0 && (watched[3].revents & (POLLOUT | POLLERR | POLLHUP))) {
            // A write may take only part: if the pipe accepts 65536 of 100000 bytes, the next
            // round offers the other 34464. A child that closed its input causes EPIPE, which just
            // ends the writing.
            const ssize_t put = ::write(stdin_fd.get(), input.data() + written, input.size() - written);
            if (put > 0) written += static_cast<std::size_t>(put);
            if ((put < 0 && errno != EAGAIN && errno != EINTR) || written == input.size()) stdin_fd.reset();
        }
        exited = (watched[0].revents & POLLIN) != 0;
    }

    if (finished.timed_out) {
        kill_tree(pid);
    } else {
        // What the child wrote before it ended is in the pipes already; a grandchild that
        // still holds them open is not waited for.
        for (std::size_t i = 0; i < 2; ++i) {
            if (sources[i]->get() >= 0) drain(i);
        }
    }
    // The child has exited or been sent SIGKILL by now, and as a zombie it has kept its pid until
    // this call.
    describe(reap(pid), finished);
    return finished;
}

struct Child::ExitWatch {
    explicit ExitWatch(asio::any_io_executor executor) : exited(std::move(executor)) {}
    Notifier exited;
    std::thread thread;
};

Child::Child(pid_t pid, asio::posix::stream_descriptor input, asio::posix::stream_descriptor output,
             asio::posix::stream_descriptor errors, std::unique_ptr<ExitWatch> watch)
    : pid_(pid),
      input_(std::move(input)),
      output_(std::move(output)),
      errors_(std::move(errors)),
      watch_(std::move(watch)) {}

// The source is left without a watch and marked as reaped, so its destructor and kill_tree do
// nothing.
Child::Child(Child&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)),
      reaped_(std::exchange(other.reaped_, true)),
      input_(std::move(other.input_)),
      output_(std::move(other.output_)),
      errors_(std::move(other.errors_)),
      watch_(std::move(other.watch_)) {}

// The order matters: the watcher thread ends only once the child does, so the kill precedes the
// join. Reaping waits for the join because the thread's waitid needs the child still unreaped.
Child::~Child() {
    if (!watch_) return;
    if (!reaped_) runtime::kill_tree(pid_);
    if (watch_->thread.joinable()) watch_->thread.join();
    if (!reaped_) reap(pid_);
}

std::expected<Child, std::string> Child::start(asio::any_io_executor executor, const Command& command) {
    auto started = spawn(command);
    if (!started) return std::unexpected(started.error());
    auto watch = std::make_unique<ExitWatch>(executor);
    const pid_t pid = started->pid;
    // The thread holds the pid and a copy of the notifier, not the Child, so the Child can be
    // moved while it runs.
    watch->thread = std::thread([pid, exited = watch->exited] {
        ensure_signal_stack();
        siginfo_t info{};
        // WNOWAIT: the child stays a zombie until its owner reaps it.
        while (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) < 0 && errno == EINTR) {}
        exited.notify();
    });
    return Child(pid, asio::posix::stream_descriptor(executor, started->input.release()),
                 asio::posix::stream_descriptor(executor, started->output.release()),
                 asio::posix::stream_descriptor(executor, started->errors.release()), std::move(watch));
}

// Await it once, and keep the Child in place meanwhile. The reap does not block, as the watcher
// has already seen the exit. A cancelled wait throws before reaping, so the destructor still kills
// and reaps.
asio::awaitable<int> Child::wait() {
    co_await watch_->exited.wait();
    const int status = reap(pid_);
    reaped_ = true;
    if (watch_->thread.joinable()) watch_->thread.join();
    co_return status;
}

void Child::kill_tree() const {
    if (!reaped_) runtime::kill_tree(pid_);
}

asio::awaitable<std::string> read_to_end(asio::posix::stream_descriptor& stream) {
    std::string content;
    std::array<char, 65536> buffer;
    for (;;) {
        auto [error, got] =
            co_await stream.async_read_some(asio::buffer(buffer), asio::experimental::as_tuple(asio::use_awaitable));
        // The bytes are kept before the error is looked at. End of file arrives as an error too,
        // and any error returns what was read so far.
        content.append(buffer.data(), got);
        if (error) co_return content;
    }
}

std::expected<void, std::string> spawn_detached(const std::string& program, const std::vector<std::string>& args) {
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);

    pid_t pid = 0;
    // Without file actions or attributes the program shares the application's standard streams and
    // process group.
    if (const int error = posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ)) {
        return std::unexpected("failed to start " + program + ": " + std::strerror(error));
    }
    // The opener may outlive the call by far (a browser it starts); only its exit is reaped.
    std::thread([pid] {
        ensure_signal_stack();
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
    }).detach();
    return {};
}

}  // namespace quill::runtime
