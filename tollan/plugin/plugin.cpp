/*
 * Collects the host's options and turns them into a shell plug-in. The setters only store values;
 * nothing touches the disk or the shell until the setup runs. The setup then builds the one tool
 * manager, hands copies of it to the job runner, the upkeep loop and the state for native
 * commands, and creates the job places. The command rows and the setup share one set of cells, so
 * commands find their state only once the setup has filled it.
 */
#include "plugin.h"

#include <expected>
#include <memory>
#include <mutex>
#include <system_error>

#include <asio/awaitable.hpp>

#include "commands.h"
#include "platform/shell/app.h"
#include "platform/shell/registry.h"
#include "tollan/run/cells.h"
#include "upkeep.h"

namespace quill::tollan::plugin {

namespace fs = std::filesystem;

Builder& Builder::tools(std::vector<Tool> value) {
    tools_ = std::move(value);
    return *this;
}
// Calls add up: several executables for one tool are all kept, in call order.
Builder& Builder::extra_path(Tool tool, fs::path executable) {
    extra_paths_.emplace_back(tool, std::move(executable));
    return *this;
}
Builder& Builder::place(std::string name, fs::path folder) {
    places_.emplace_back(std::move(name), std::move(folder));
    return *this;
}
// Used exactly as given, not under the data folder, and it makes any `store_subdir` irrelevant.
Builder& Builder::store_dir(fs::path value) {
    store_dir_ = std::move(value);
    return *this;
}
Builder& Builder::store_subdir(std::string value) {
    store_subdir_ = std::move(value);
    return *this;
}
Builder& Builder::user_agent(std::string value) {
    user_agent_ = std::move(value);
    return *this;
}
Builder& Builder::image_dir(fs::path value) {
    image_dir_ = std::move(value);
    return *this;
}
Builder& Builder::client_name(std::string value) {
    client_name_ = std::move(value);
    return *this;
}
Builder& Builder::app_update(AppUpdate value) {
    app_update_ = std::move(value);
    return *this;
}
// Passing none turns the upkeep off, while never calling this leaves the default hour in force.
Builder& Builder::upkeep_interval(std::optional<std::chrono::milliseconds> value) {
    upkeep_interval_ = value;
    return *this;
}
Builder& Builder::search_user_installs(bool value) {
    search_user_installs_ = value;
    return *this;
}
Builder& Builder::auto_install(bool value) {
    auto_install_ = value;
    return *this;
}
Builder& Builder::app_name(std::string value) {
    app_name_ = std::move(value);
    return *this;
}
Builder& Builder::sources(Sources value) {
    sources_ = std::move(value);
    return *this;
}
Builder& Builder::ca_file(fs::path value) {
    ca_file_ = std::move(value);
    return *this;
}

struct Setup {
    static std::expected<void, std::string> run(const Builder& options, shell::App& app, runtime::Runtime& runtime,
                                                PluginCells& cells) {
        auto data_dir = app.app_data_dir();
        if (!data_dir) return std::unexpected(data_dir.error());
        const std::string name = options.app_name_                     ? *options.app_name_
                                 : !app.context().product_name.empty() ? app.context().product_name
                                                                       : std::string("tollan");

        // An empty sub-folder puts the tool folders straight into the data folder.
        const fs::path subfolder = options.store_subdir_.value_or("cli");
        // With a data folder /d: no option gives /d/cli, the sub-folder "x" gives /d/x, and a
        // store folder /s gives /s whatever the sub-folder says.
        const fs::path store = options.store_dir_  ? *options.store_dir_
                               : subfolder.empty() ? *data_dir
                                                   : *data_dir / subfolder;
        Config config = Config::make(store, options.user_agent_.value_or(name));
        config.tools = options.tools_;
        for (const auto& [tool, executable] : options.extra_paths_) config.extra_paths[tool].push_back(executable);
        config.search_user_installs = options.search_user_installs_;
        config.auto_install = options.auto_install_;
        // Sources and the authority file override what `Config::make` chose only when the host set
        // them.
        if (options.sources_) config.sources = *options.sources_;
        if (options.ca_file_) config.ca_file = *options.ca_file_;
        // Holds the app by reference, so the app must outlive every download of this manager.
        config.on_download = [&app](Tool tool, std::uint64_t received, std::optional<std::uint64_t> total) {
            app.emit(install_progress_event,
                     nlohmann::ordered_json{{"tool", tool},
                                            {"received", received},
                                            {"total", total ? nlohmann::ordered_json(*total) : nullptr}});
        };
        Tollan tollan(std::move(config));

        run::cell::set(tollan);
        run::cell::set_client_name(options.client_name_.value_or(name));

        // A later entry of the same name replaces an earlier one; an absolute folder
        // stands as it is.
        std::map<std::string, fs::path> places;
        for (const auto& [place, folder] : options.places_) places.insert_or_assign(place, *data_dir / folder);
        // Jobs that name no place run in "local", so it must exist; a host that registered its own
        // "local" keeps it.
        if (!places.contains("local")) places.emplace("local", *data_dir / "ai-workdir");
        for (const auto& [place, folder] : places) {
            // A folder that already exists is no error. The first one that can't be made ends the
            // setup, before the job state is stored or the upkeep starts.
            std::error_code error;
            fs::create_directories(folder, error);
            if (error) return std::unexpected(folder.string() + ": " + error.message());
        }
        const fs::path images = *data_dir / options.image_dir_.value_or("ai-images");
        // Moves the places away, so it has to follow the loop that creates their folders.
        cells.set_jobs(AiJobsState{.places = std::move(places), .images = images, .runs = {}});

        if (options.upkeep_interval_) {
            auto emit = [&app](const std::string& event, const nlohmann::ordered_json& payload) {
                app.emit(event, payload);
            };
            runtime.spawn(upkeep_loop(tollan, runtime, std::move(emit), *options.upkeep_interval_));
        }

        // Published before the move below, which empties `state`.
        TollanState state{.cli = tollan, .update = options.app_update_};
        publish_tollan_state(state);
        cells.set_tollan(std::move(state));
        return {};
    }
};

// The setup holds a copy of the builder, so the builder may change or go away after this call. The
// runtime is held by reference only.
shell::Plugin Builder::build(runtime::Runtime& runtime) const {
    auto cells = std::make_shared<PluginCells>();
    return shell::Plugin{
        .name = "tollan",
        .setup = [options = *this, &runtime,
                  cells](shell::App& app) { return Setup::run(options, app, runtime, *cells); },
        .handle = shell::command_handler(command_rows(runtime, cells)),
    };
}

}  // namespace quill::tollan::plugin
