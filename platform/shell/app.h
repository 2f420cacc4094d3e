#pragma once
// The application as the shell assembles it: the builder collects plug-ins, the setup
// callback and the handler of the application's own commands; the backend turns it into
// an App once the window's page link exists.

#include <expected>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "command_call.h"
#include "context.h"
#include "events.h"
#include "page_link.h"
#include "plugin.h"
#include "router.h"

namespace quill::shell {

class App;

using SetupCallback = std::function<std::expected<void, std::string>(App&)>;

class AppBuilder {
public:
    // Plug-ins are set up in the order they are registered.
    AppBuilder& plugin(Plugin plugin);
    AppBuilder& setup(SetupCallback callback);
    // Handles every call whose name does not begin with "plugin:".
    AppBuilder& invoke_handler(CommandHandler handler);

private:
    friend class App;
    std::vector<Plugin> plugins_;
    SetupCallback setup_;
    CommandHandler handler_;
};

class App {
public:
    App(AppBuilder builder, Context context, PageLink link);
    App(const App&) = delete;
    App& operator=(const App&) = delete;

    const Context& context() const { return context_; }
    const PageLink& page() const { return link_; }
    EventHub& events() { return events_; }

    // The per-user data folder named by the bundle identifier.
    std::expected<std::filesystem::path, std::string> app_data_dir() const;

    // Sends an event to every listener of the page; safe from any thread.
    void emit(const std::string& event, const OrderedJson& payload) { events_.emit(event, payload); }

    // Sets up the plug-ins in registration order, then runs the setup callback. The
    // first failure ends start-up.
    std::expected<void, std::string> start();

    // One call from the page: `message` is the JSON text {"cmd": name, "args": {...},
    // "frameKey": key}. Only the top frame's bridge knows the key (`frame_key`); the
    // message's key, not the backend, decides whether the call came from the top frame.
    void handle_message(std::string_view message, CallOrigin origin, Resolver resolver) const;

private:
    Context context_;
    PageLink link_;
    EventHub events_;
    SetupCallback setup_;
    Router router_;
};

}  // namespace quill::shell
