#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>

#include "automation_plugin.h"
#include "config/builtin_config.h"
#include "src/run.h"
#include "src/runners/tool_access.h"

// The application as shipped, plus WebDriver automation, the test-only commands and, when
// QUILL_OUTSIDE_TEST_ORIGIN names one, an outside origin whose pages the window may load,
// QUILL_TEST_PAGE_SCRIPT, a script run in the page before its own, and QUILL_TEST_TOOLS_DIR.
int main() {
    // QUILL_TEST_START_LOG gets a line "<process id> <version>" at every start, so a test
    // sees from outside which version a process runs, also after a restart in place.
    if (const char* log = std::getenv("QUILL_TEST_START_LOG"); log && *log) {
        const auto built = quill::config::build_config({});
        std::ofstream(log, std::ios::app)
            << ::getpid() << ' ' << (built ? built->identity.version : "unknown") << std::endl;
    }
    // QUILL_TEST_UPDATE_FEED (an endpoint with the feed's placeholders), QUILL_TEST_UPDATE_CA
    // (its authority) and QUILL_TEST_UPDATE_PUBKEY (the signing key, as the build setting
    // holds it) make the update-feed stand-in the self-updater's feed.
    quill::shell::UpdaterOptions updater;
    if (const char* feed = std::getenv("QUILL_TEST_UPDATE_FEED"); feed && *feed) {
        const char* ca = std::getenv("QUILL_TEST_UPDATE_CA");
        const char* pubkey = std::getenv("QUILL_TEST_UPDATE_PUBKEY");
        updater.settings = nlohmann::json{{"endpoints", {feed}}, {"pubkey", pubkey ? pubkey : ""}};
        if (ca && *ca) updater.ca_file = ca;
    }
    // QUILL_TEST_TOOLS_DIR names a folder of stand-in AI tools that the runners use as
    // the private copies, so a window test can run a turn without the tool store.
    if (const char* tools = std::getenv("QUILL_TEST_TOOLS_DIR"); tools && *tools) {
        const std::filesystem::path folder = tools;
        quill::runners::set_tool_access({
            .find = [folder](std::string_view tool) -> std::optional<std::filesystem::path> {
                return folder / std::string(tool);
            },
            .begin = [](std::string_view) { return std::shared_ptr<void>(); },
        });
    }
    // QUILL_TEST_RELEASE_BASE (with QUILL_TEST_RELEASE_CA, its authority) makes the
    // release-server stand-in the tools' publisher; QUILL_TEST_UPKEEP_SECONDS shortens the
    // pause between upkeep passes.
    std::function<void(quill::tollan::plugin::Builder&)> tollan;
    if (const char* base = std::getenv("QUILL_TEST_RELEASE_BASE"); base && *base) {
        const std::string origin = base;
        const char* ca = std::getenv("QUILL_TEST_RELEASE_CA");
        const char* seconds = std::getenv("QUILL_TEST_UPKEEP_SECONDS");
        tollan = [origin, ca = std::string(ca ? ca : ""),
                  seconds = std::string(seconds ? seconds : "")](quill::tollan::plugin::Builder& builder) {
            quill::tollan::Sources sources = quill::tollan::Sources::defaults();
            sources.claude_base = origin + "/claude-code-releases";
            sources.codex_sources = {
                {origin + "/codex/channels/latest", origin + "/codex/releases/"},
                {origin + "/repos/openai/codex/releases/latest", origin + "/openai/codex/releases/download/"}};
            sources.codex_github = origin + "/openai/codex/releases/download/";
            builder.sources(std::move(sources));
            if (!ca.empty()) builder.ca_file(ca);
            if (!seconds.empty()) builder.upkeep_interval(std::chrono::seconds(std::stoi(seconds)));
        };
    }
    const char* outside_origin = std::getenv("QUILL_OUTSIDE_TEST_ORIGIN");
    const char* page_script = std::getenv("QUILL_TEST_PAGE_SCRIPT");
    return quill::app::run({
        .allow_automation = true,
        .tollan = std::move(tollan),
        .plugins = {quill::window_test::automation_plugin()},
        .permissions = quill::window_test::automation_permissions(),
        .outside_test_origin = outside_origin ? outside_origin : "",
        .test_page_script = page_script ? page_script : "",
        .updater = std::move(updater),
    });
}
