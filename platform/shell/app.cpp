/*
 * Gathers plug-ins, a setup callback and a command handler in a builder, then moves them into an
 * App that holds the event hub and the router. Start-up walks the router's plug-ins and ends with
 * the setup callback. Each message from the page is parsed and checked here, marked as top-frame
 * or not, and passed to the router together with the resolver that answers it.
 */
#include "app.h"

#include "app_plugin.h"
#include "bridge_script.h"
#include "data_dir.h"
#include "platform/text/outside_json.h"

namespace quill::shell {

AppBuilder& AppBuilder::plugin(Plugin plugin) {
    plugins_.push_back(std::move(plugin));
    return *this;
}

AppBuilder& AppBuilder::setup(SetupCallback callback) {
    setup_ = std::move(callback);
    return *this;
}

AppBuilder& AppBuilder::invoke_handler(CommandHandler handler) {
    handler_ = std::move(handler);
    return *this;
}

namespace {

// The shell's core families come before the registered plug-ins.
std::vector<Plugin> with_core_families(std::vector<Plugin> registered, EventHub& events, const Context& context) {
    std::vector<Plugin> plugins{event_plugin(events), app_plugin(context.version)};
    for (auto& plugin : registered) plugins.push_back(std::move(plugin));
    return plugins;
}

}  // namespace

// Members are initialised in the order the class declares them: events_ must exist before router_,
// whose event plug-in is built on it, and link may be moved only in the last initialiser, after
// link_ and events_ have used it.
App::App(AppBuilder builder, Context context, PageLink link)
    : context_(std::move(context)),
      link_(link),
      events_(link),
      setup_(std::move(builder.setup_)),
      router_(with_core_families(std::move(builder.plugins_), events_, context_), std::move(builder.handler_),
              std::move(link), context_.permissions) {}

std::expected<std::filesystem::path, std::string> App::app_data_dir() const {
    return shell::app_data_dir(context_.identifier);
}

std::expected<void, std::string> App::start() {
    for (const auto& plugin : router_.plugins()) {
        if (!plugin.setup) continue;
        if (auto ready = plugin.setup(*this); !ready) {
            return std::unexpected("setting up plug-in " + plugin.name + " failed: " + ready.error());
        }
    }
    if (setup_) return setup_(*this);
    return {};
}

void App::handle_message(std::string_view message, CallOrigin origin, Resolver resolver) const {
    auto parsed = text::parse_outside_json(message);
    if (!parsed || !parsed->is_object() || !parsed->contains("cmd") || !(*parsed)["cmd"].is_string()) {
        resolver.reject("invalid IPC message");
        return;
    }
    // A call without "args" gets an empty object, so a command that reads no arguments still runs.
    Json args = parsed->contains("args") ? std::move((*parsed)["args"]) : Json::object();
    const auto key = parsed->find("frameKey");
    // Overwrites whatever the caller put in main_frame. A missing, non-text or different key does
    // not reject the call; it goes on marked as not from the top frame.
    origin.main_frame = key != parsed->end() && key->is_string() && key->get_ref<const std::string&>() == frame_key();
    router_.dispatch((*parsed)["cmd"].get<std::string>(), std::move(args), std::move(origin), std::move(resolver));
}

}  // namespace quill::shell
