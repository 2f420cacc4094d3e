#include <cstdlib>

#include "automation_plugin.h"
#include "src/run.h"

// The application as shipped, plus WebDriver automation, the test-only commands and, when
// QUILL_OUTSIDE_TEST_ORIGIN names one, an outside origin whose pages the window may load,
// and QUILL_TEST_PAGE_SCRIPT, a script run in the page before its own.
int main() {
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
