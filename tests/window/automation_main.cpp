#include <cstdlib>

#include "automation_plugin.h"
#include "src/run.h"

// The application as shipped, plus WebDriver automation, the test-only commands and, when
// QUILL_OUTSIDE_TEST_ORIGIN names one, an outside origin whose pages the window may load.
int main() {
    const char* outside_origin = std::getenv("QUILL_OUTSIDE_TEST_ORIGIN");
    return quill::app::run({
        .allow_automation = true,
        .plugins = {quill::window_test::automation_plugin()},
        .permissions = quill::window_test::automation_permissions(),
        .outside_test_origin = outside_origin ? outside_origin : "",
    });
}
