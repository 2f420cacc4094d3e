#include "data_root.h"

#include <sys/stat.h>
#include <atomic>
#include <mutex>
#include <optional>
#include <system_error>

#include "platform/fs/private_folders.h"
#include "platform/fs/system_error.h"

namespace quill::app {
namespace {

// Written once under the flag, then read without a lock from any thread: the `stored`
// release/acquire pair publishes the path.
class DataRootCell {
public:
    void store_once(const std::filesystem::path& root) {
        std::call_once(once_, [&] {
            path_ = root;
            stored_.store(true, std::memory_order_release);
        });
    }

    std::optional<std::filesystem::path> get() const {
        if (!stored_.load(std::memory_order_acquire)) return std::nullopt;
        return path_;
    }

private:
    std::once_flag once_;
    std::atomic<bool> stored_{false};
    std::filesystem::path path_;
};

DataRootCell DATA_ROOT;

}  // namespace

std::expected<void, std::string> init_data_root(const std::expected<std::filesystem::path, std::string>& app_data_dir) {
    if (!app_data_dir) return std::unexpected("app_data_dir 解決失敗: " + app_data_dir.error());
    std::error_code error;
    const auto root = std::filesystem::absolute(*app_data_dir, error);
    if (!error) error = fs::create_private_folders(root);
    if (error) {
        return std::unexpected("mkdir " + app_data_dir->string() + " failed: " + fs::system_error_text(error.value()));
    }
    // A root an earlier version made open to others is closed: everything below it is then out of
    // their reach, whatever mode it was given. A root that is not ours to change stays as it is.
    ::chmod(root.c_str(), fs::private_folder_mode);
    DATA_ROOT.store_once(root);
    return {};
}

std::expected<std::filesystem::path, std::string> project_root() {
    if (auto stored = DATA_ROOT.get()) return *stored;

    std::error_code error;
    const auto working_directory = std::filesystem::current_path(error);
    if (error) return std::unexpected("cwd lookup failed: " + fs::system_error_text(error.value()));

    for (auto directory = working_directory;; directory = directory.parent_path()) {
        // A symbolic link to a regular file counts; a directory named package.json does not.
        if (std::filesystem::is_regular_file(directory / "package.json", error)) return directory;
        if (!directory.has_parent_path() || directory.parent_path() == directory) break;
    }
    return std::unexpected("could not locate Quillmere project root from '" + working_directory.string() +
                           "': no ancestor contains package.json");
}

}  // namespace quill::app
