#pragma once
// A throw-away data root for one test: a fresh folder holding package.json, made the
// working directory so that project_root's development fallback finds it.

#include <filesystem>
#include <string>

#include "tests/temp_folder.h"

namespace quill::testing {

class TempDataRoot {
public:
    TempDataRoot() : previous_cwd_(std::filesystem::current_path()) {
        write(root() / "package.json", "{}");
        std::filesystem::current_path(root());
    }
    // The folder itself goes after this, once the working directory has left it.
    ~TempDataRoot() { std::filesystem::current_path(previous_cwd_); }
    TempDataRoot(const TempDataRoot&) = delete;
    TempDataRoot& operator=(const TempDataRoot&) = delete;

    const std::filesystem::path& root() const { return folder_.path(); }

    static void write(const std::filesystem::path& path, const std::string& content) { write_file(path, content); }
    static std::string read(const std::filesystem::path& path) { return read_file(path); }

private:
    std::filesystem::path previous_cwd_;
    TempFolder folder_;
};

}  // namespace quill::testing
