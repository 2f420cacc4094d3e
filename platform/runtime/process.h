#pragma once
// Child processes of the application: started directly with posix_spawn (no shell between),
// with an explicit environment, as leaders of their own process group so that a time-out
// can end the whole tree, and reaped by their own pid only. The web engine's helper
// processes are children of the application too, so nothing here ever waits for "any child".

#include <sys/types.h>

#include <chrono>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <asio/any_io_executor.hpp>
#include <asio/awaitable.hpp>
#include <asio/posix/stream_descriptor.hpp>

namespace quill::runtime {

struct Command {
    // Looked up on PATH when it holds no slash.
    std::string program;
    std::vector<std::string> args;
    // "NAME=value" entries; none means the application's own environment.
    std::optional<std::vector<std::string>> environment;
    std::optional<std::filesystem::path> working_dir;
    // The child leads a new process group whose id is its pid.
    bool own_group = true;
};

// The application's environment without the named variables. Built as a fresh array for
// the child, so the threaded parent never calls unsetenv.
std::vector<std::string> environment_without(std::span<const std::string_view> names);

// SIGKILL to the process group led by `pid`, then to `pid` itself. Does nothing for a pid
// of 0 or less (those address the caller's own group or every process), nor for the
// application itself or the leader of its own process group.
void kill_tree(pid_t pid);

struct Finished {
    // Reaped already; its process group may still hold grandchildren.
    pid_t pid = 0;
    // Exit code when the child exited, signal number when a signal ended it.
    std::optional<int> exit_code;
    std::optional<int> signal;
    std::string out;
    std::string err;
    // The limit passed: the whole process group was killed.
    bool timed_out = false;
};

// Starts `command`, writes `input` to its standard input and closes it, and collects
// standard output and error until the child has exited. Output that a grandchild keeps
// writing after the child's exit is not waited for. Past `limit` the tree is killed and
// reaped. Blocks the calling thread: run it on the blocking pool. Fails only when the
// child cannot be started.
std::expected<Finished, std::string> run_to_end(const Command& command, std::string_view input,
                                                std::chrono::milliseconds limit);

// A started child whose pipes and exit are driven by the runtime. Dropping a child that
// has not been waited for kills its tree and reaps it.
class Child {
public:
    static std::expected<Child, std::string> start(asio::any_io_executor executor, const Command& command);

    Child(Child&&) noexcept;
    Child& operator=(Child&&) = delete;
    ~Child();

    pid_t pid() const { return pid_; }
    asio::posix::stream_descriptor& input() { return input_; }
    asio::posix::stream_descriptor& output() { return output_; }
    asio::posix::stream_descriptor& errors() { return errors_; }

    // Waits for the child's exit without blocking a worker and reaps it. Answers the raw
    // wait status (WIFEXITED and friends apply).
    asio::awaitable<int> wait();
    void kill_tree() const;

private:
    // A thread per child waits for its exit without reaping it and raises a notifier that
    // stays raised, so an exit that came before the wait is never missed. The owner reaps,
    // so until then the pid cannot be reused under kill_tree.
    struct ExitWatch;
    Child(pid_t pid, asio::posix::stream_descriptor input, asio::posix::stream_descriptor output,
          asio::posix::stream_descriptor errors, std::unique_ptr<ExitWatch> watch);
    pid_t pid_;
    bool reaped_ = false;
    asio::posix::stream_descriptor input_;
    asio::posix::stream_descriptor output_;
    asio::posix::stream_descriptor errors_;
    std::unique_ptr<ExitWatch> watch_;
};

// Reads a stream until its end.
asio::awaitable<std::string> read_to_end(asio::posix::stream_descriptor& stream);

// Starts `program` and reaps it in the background, outside any process group of its own
// (the system opener and what it opens may outlive the application's wait by far).
// `program` is looked up on PATH when it has no slash. Succeeds once the program has been
// started; its exit status is not waited for.
std::expected<void, std::string> spawn_detached(const std::string& program, const std::vector<std::string>& args);

}  // namespace quill::runtime
