#pragma once
// Thin wrappers over the POSIX calls the file commands need, reporting errno.

#include <expected>
#include <filesystem>
#include <string_view>

namespace quill::fs {

// Owns one open file descriptor.
class FileHandle {
public:
    static std::expected<FileHandle, int> open(const std::filesystem::path& path, int flags, int mode = 0666);
    // `name` inside the folder open as `folder`, never through another path to it.
    static std::expected<FileHandle, int> open_at(const FileHandle& folder, const char* name, int flags,
                                                  int mode = 0666);

    FileHandle(FileHandle&& other) noexcept;
    FileHandle& operator=(FileHandle&&) = delete;
    ~FileHandle();

    int fd() const { return fd_; }
    // Writes every byte, going on after partial writes and interrupted calls.
    std::expected<void, int> write_all(std::string_view bytes) const;
    std::expected<void, int> sync() const;
    // Closes now, so that a failing close can be reported.
    std::expected<void, int> close();

private:
    explicit FileHandle(int fd) : fd_(fd) {}
    int fd_;
};

}  // namespace quill::fs
