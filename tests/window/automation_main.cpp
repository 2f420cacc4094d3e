#include <cstdlib>

#include "automation_plugin.h"
#include "src/run.h"
#include "src/runners/tool_access.h"

// The application as shipped, plus WebDriver automation, the test-only commands and, when
// QUILL_OUTSIDE_TEST_ORIGIN names one, an outside origin whose pages the window may load,
// QUILL_TEST_PAGE_SCRIPT, a script run in the page before its own, and QUILL_TEST_TOOLS_DIR.
int main() {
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
    const char* outside_origin = std::getenv("QUILL_OUTSIDE_TEST_ORIGIN");
    const char* page_script = std::getenv("QUILL_TEST_PAGE_SCRIPT");
    return quill::app::run({
        .allow_automation = true,
        .plugins = {quill::window_test::automation_plugin()},
        .permissions = quill::window_test::automation_permissions(),
        .outside_test_origin = outside_origin ? outside_origin : "",
        .test_page_script = page_script ? page_script : "",
    });
}
