#pragma once
// A throw-away data root for one test: a fresh folder holding package.json, made the
// working directory so that project_root's development fallback finds it.

#include <unistd.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace quill::testing {

class TempDataRoot {
public:
    TempDataRoot() : previous_cwd_(std::filesystem::current_path()) {
        std::string pattern = (std::filesystem::temp_directory_path() / "quill-root-XXXXXX").string();
        root_ = std::filesystem::canonical(::mkdtemp(pattern.data()));
        write(root_ / "package.json", "{}");
        std::filesystem::current_path(root_);
    }
    ~TempDataRoot() {
        std::filesystem::current_path(previous_cwd_);
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }
    TempDataRoot(const TempDataRoot&) = delete;
    TempDataRoot& operator=(const TempDataRoot&) = delete;

    const std::filesystem::path& root() const { return root_; }

    static void write(const std::filesystem::path& path, const std::string& content) {
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << content;
    }
    static std::string read(const std::filesystem::path& path) {
        std::ostringstream content;
        content << std::ifstream(path, std::ios::binary).rdbuf();
        return content.str();
    }

private:
    std::filesystem::path previous_cwd_;
    std::filesystem::path root_;
};

}  // namespace quill::testing
