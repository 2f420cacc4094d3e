#pragma once
// The tollan plug-in: the tool manager and the job runner made available to the shell
// as the plug-in "tollan". The builder carries the options with their defaults; build
// gives the plug-in whose setup makes the manager, the places and the upkeep, and whose
// commands the page calls as "plugin:tollan|<command>".

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/runtime/runtime.h"
#include "platform/shell/plugin.h"
#include "state.h"
#include "tollan/core/sources.h"
#include "tollan/core/tool.h"

namespace quill::tollan::plugin {

inline constexpr std::chrono::seconds default_upkeep_interval{3600};

class Builder {
public:
    Builder& tools(std::vector<Tool> value);
    Builder& extra_path(Tool tool, std::filesystem::path executable);
    Builder& place(std::string name, std::filesystem::path folder);
    Builder& store_dir(std::filesystem::path value);
    Builder& store_subdir(std::string value);
    Builder& user_agent(std::string value);
    Builder& image_dir(std::filesystem::path value);
    Builder& client_name(std::string value);
    Builder& app_update(AppUpdate value);
    // None: no background upkeep.
    Builder& upkeep_interval(std::optional<std::chrono::milliseconds> value);
    Builder& search_user_installs(bool value);
    Builder& auto_install(bool value);
    // The default User-Agent and client name; the shell's product name when unset.
    Builder& app_name(std::string value);
    // Only the tests set these: their release server and the authority it uses.
    Builder& sources(Sources value);
    Builder& ca_file(std::filesystem::path value);

    // Task commands and the upkeep run on `runtime`, which must outlive the plug-in.
    shell::Plugin build(runtime::Runtime& runtime) const;

private:
    friend struct Setup;
    std::vector<Tool> tools_{Tool::claude, Tool::codex};
    std::vector<std::pair<Tool, std::filesystem::path>> extra_paths_;
    std::vector<std::pair<std::string, std::filesystem::path>> places_;
    std::optional<std::filesystem::path> store_dir_;
    std::optional<std::string> store_subdir_;
    std::optional<std::string> user_agent_;
    std::optional<std::filesystem::path> image_dir_;
    std::optional<std::string> client_name_;
    AppUpdate app_update_ = UpdaterMode{};
    std::optional<std::chrono::milliseconds> upkeep_interval_ = default_upkeep_interval;
    bool search_user_installs_ = false;
    bool auto_install_ = true;
    std::optional<std::string> app_name_;
    std::optional<Sources> sources_;
    std::optional<std::filesystem::path> ca_file_;
};

}  // namespace quill::tollan::plugin
