#include "automation_plugin.h"
#include "src/run.h"

// The application as shipped, plus WebDriver automation and the test-only commands.
int main() {
    return quill::app::run({.allow_automation = true, .plugins = {quill::window_test::automation_plugin()}});
}
