#include "run.h"

#include <pthread.h>

#include <cstring>
#include <expected>
#include <iostream>
#include <optional>
#include <source_location>
#include <string>
#include <vector>

#include "commands.h"
#include "config/builtin_config.h"
#include "config/embedded_assets.h"
#include "crash/crash_recorder.h"
#include "data_root.h"
#include "platform/runtime/runtime.h"
#include "platform/runtime/signal_stack.h"
#include "platform/shell/opener_plugin.h"
#include "platform/shell/process_plugin.h"
#include "platform/shell/run.h"
#include "platform/shell/updater_plugin.h"
#include "src/backup/backup_export.h"
#include "tollan/plugin/plugin.h"

namespace quill::app {

namespace {

constexpr int startup_failure = 101;
constexpr std::size_t config_stack_size = 8 * 1024 * 1024;

using BuiltConfig = std::expected<config::BuiltinConfig, std::string>;

struct ConfigJob {
    config::EmbeddedAssets assets;
    std::optional<BuiltConfig> result;
};

// The configuration is built on its own thread only for the larger stack.
std::expected<BuiltConfig, std::string> build_config_on_large_stack(config::EmbeddedAssets assets) {
    ConfigJob job{.assets = assets, .result = std::nullopt};
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, config_stack_size);
    pthread_t thread;
    const int error = pthread_create(
        &thread, &attributes,
        [](void* data) -> void* {
            runtime::ensure_signal_stack();
            auto& job = *static_cast<ConfigJob*>(data);
            job.result = config::build_config(job.assets);
            if (!*job.result) {
                crash::record_fatal_error(job.result->error());
                std::cerr << "configuration: " << job.result->error() << '\n';
            }
            return nullptr;
        },
        &job);
    pthread_attr_destroy(&attributes);
    if (error != 0)
        return std::unexpected(std::string("unable to create thread with 8MiB stack: ") + std::strerror(error));
    pthread_join(thread, nullptr);
    return std::move(*job.result);
}

// A start-up failure is a fatal error: recorded like a crash, reported, and the end of the process.
int fail_startup(const std::string& message, std::source_location where = std::source_location::current()) {
    crash::record_fatal_error(message, where);
    std::cerr << message << '\n';
    return startup_failure;
}

// The window's icons; one that does not decompress is left out rather than failing start-up.
std::vector<std::string> window_icons() {
    std::vector<std::string> icons;
    for (const auto& asset : config::window_icons().assets) {
        if (auto png = config::decompress(asset)) icons.push_back(std::move(*png));
    }
    return icons;
}

shell::Context shell_context(const config::BuiltinConfig& built) {
    const auto& window = built.windows.front();
    return shell::Context{
        .identifier = built.identity.identifier,
        .product_name = built.identity.product_name,
        .version = built.identity.version,
        .window = {.label = window.label,
                   .title = window.title,
                   .url = window.url,
                   .width = window.width,
                   .height = window.height,
                   .icons = window_icons()},
        .security_policy = [&built](std::string_view path) { return config::content_security_policy(built, path); },
        .find_asset = [&built](std::string_view path) -> std::optional<shell::Asset> {
            const auto* asset = config::find_asset(built.assets, path);
            if (!asset) return std::nullopt;
            auto body = config::decompress(*asset);
            if (!body) {
                std::cerr << body.error() << '\n';
                return std::nullopt;
            }
            return shell::Asset{.mime_type = std::string(asset->mime_type), .body = std::move(*body)};
        },
        .permissions = built.permissions,
        .plugin_settings = built.plugin_settings,
    };
}

// The engine may install its fatal-signal handler at any time after the web view's
// creation: before each command, the application's and every plug-in's alike, the recorder
// makes sure it is still the first to see a fatal signal.
shell::Plugin with_recorder_first(shell::Plugin plugin) {
    if (plugin.handle) {
        plugin.handle = [handle = std::move(plugin.handle)](shell::CommandCall& call) {
            crash::keep_crash_recorder_first();
            return handle(call);
        };
    }
    return plugin;
}

}  // namespace

int run(TestHooks hooks) {
    crash::install_crash_recorder();

    // Before the plug-ins: the tollan plug-in's commands and upkeep run on it.
    runtime::Runtime runtime;

    shell::AppBuilder builder;
    // Only what the application itself wrote may be revealed: backups and the data root.
    builder.plugin(with_recorder_first(shell::opener_plugin(shell::system_opener, [] {
        std::vector<std::filesystem::path> roots;
        if (auto downloads = backup::downloads_folder()) roots.push_back(std::move(*downloads));
        if (auto root = project_root()) roots.push_back(std::move(*root));
        return roots;
    })));
    builder.plugin(with_recorder_first(shell::updater_plugin(runtime, std::move(hooks.updater))));
    builder.plugin(with_recorder_first(shell::process_plugin()));
    // The tool folders claude-code/ and codex/ lie straight in the data folder.
    tollan::plugin::Builder tollan_plugin;
    tollan_plugin.store_subdir("");
    if (hooks.tollan) hooks.tollan(tollan_plugin);
    builder.plugin(with_recorder_first(tollan_plugin.build(runtime)));
    for (auto& plugin : hooks.plugins) builder.plugin(with_recorder_first(std::move(plugin)));

    builder.setup([](shell::App& app) -> std::expected<void, std::string> {
        if (auto stored = init_data_root(app.app_data_dir()); !stored) return stored;
        crash::refresh_crash_log_path();
        // The web view exists by now, and with it the engine's own fatal-signal handler.
        crash::keep_crash_recorder_first();
        return {};
    });

    builder.invoke_handler([handler = command_handler(runtime)](shell::CommandCall& call) {
        crash::keep_crash_recorder_first();
        return handler(call);
    });

    auto built = build_config_on_large_stack(config::web_assets());
    if (!built) return fail_startup(built.error());
    if (!*built) {
        std::cerr << "building the generated configuration failed during creation\n";
        return startup_failure;
    }
    const config::BuiltinConfig& configuration = **built;

    auto context = shell_context(configuration);
    context.permissions = shell::merge(std::move(context.permissions), hooks.permissions);
    auto ran = shell::run_app(std::move(builder), std::move(context),
                              {.allow_automation = hooks.allow_automation,
                               .outside_test_origin = hooks.outside_test_origin,
                               .test_page_script = hooks.test_page_script});
    if (!ran) return fail_startup("error while running the application: " + ran.error());
    return 0;
}

}  // namespace quill::app
