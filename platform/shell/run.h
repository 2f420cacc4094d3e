#pragma once
// Runs the application in a window with a web view. This front names no toolkit: the
// build links the one backend for the platform (GTK with WebKitGTK, in gtk/).

#include <expected>
#include <string>

#include "app.h"
#include "context.h"

namespace quill::shell {

struct RunOptions {
    // Lets a WebDriver session drive the window's web view; test builds only.
    bool allow_automation = false;
    // An outside origin ("http://127.0.0.1:8080") whose pages the web view may load, so
    // window tests can show what such a page may call; test builds only.
    std::string outside_test_origin;
    // A script run in the page before its own scripts (after the bridge), so window tests
    // can point the page at local stand-ins of the outside services; test builds only.
    std::string test_page_script;
};

// Opens the window, serves the embedded pages and calls until the window closes.
// Fails when the display cannot be opened or start-up (plug-ins, setup callback) fails.
std::expected<void, std::string> run_app(AppBuilder builder, Context context, RunOptions options = {});

}  // namespace quill::shell
