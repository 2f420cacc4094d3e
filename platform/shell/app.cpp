#include "app.h"

#include "app_plugin.h"
#include "bridge_script.h"
#include "data_dir.h"
#include "json_reader.h"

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

// Far more than any command's arguments need, and far below what overflows the stack.
constexpr std::size_t max_message_depth = 256;

// The shell's core families come before the registered plug-ins.
std::vector<Plugin> with_core_families(std::vector<Plugin> registered, EventHub& events, const Context& context) {
    std::vector<Plugin> plugins{event_plugin(events), app_plugin(context.version)};
    for (auto& plugin : registered) plugins.push_back(std::move(plugin));
    return plugins;
}

// Whether arrays and objects in the JSON text open more than `limit` levels deep.
bool nested_deeper_than(std::string_view text, std::size_t limit) {
    std::size_t depth = 0;
    bool in_string = false;
    bool escaped = false;
    for (const char c : text) {
        if (in_string) {
            if (escaped) {
                escaped = false;
            } else if (c == '\\') {
                escaped = true;
            } else if (c == '"') {
                in_string = false;
            }
        } else if (c == '"') {
            in_string = true;
        } else if (c == '[' || c == '{') {
            if (++depth > limit) return true;
        } else if ((c == ']' || c == '}') && depth > 0) {
            --depth;
        }
    }
    return false;
}

}  // namespace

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
    // The fast reader takes no NUL and nothing nested deeper than the limit, so a message it
    // reads needs no other check. What it leaves is checked on the text before the library
    // parses it: the library would stop at a NUL and take the part before it for the whole
    // message, and writing a value nested very deep (a refusal text quoting an argument)
    // would overflow the stack.
    auto read = read_json(message, max_message_depth);
    if (!read && (message.find('\0') != std::string_view::npos || nested_deeper_than(message, max_message_depth))) {
        resolver.reject("invalid IPC message");
        return;
    }
    auto parsed = read ? std::move(*read) : Json::parse(message, nullptr, false);
    if (parsed.is_discarded() || !parsed.is_object() || !parsed.contains("cmd") || !parsed["cmd"].is_string()) {
        resolver.reject("invalid IPC message");
        return;
    }
    Json args = parsed.contains("args") ? std::move(parsed["args"]) : Json::object();
    const auto key = parsed.find("frameKey");
    origin.main_frame = key != parsed.end() && key->is_string() && key->get_ref<const std::string&>() == frame_key();
    router_.dispatch(parsed["cmd"].get<std::string>(), std::move(args), std::move(origin), std::move(resolver));
}

}  // namespace quill::shell
