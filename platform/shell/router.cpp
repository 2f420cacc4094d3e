/*
 * Decides who answers a call and passes on their refusal or silence as a rejection. Admission
 * comes first, so an unadmitted caller gets the gate's error whether or not the command exists.
 */
#include "router.h"

#include <algorithm>
#include <string_view>

#include "permission_gate.h"

namespace quill::shell {

namespace {

constexpr std::string_view plugin_prefix = "plugin:";

std::string not_found(std::string_view name) { return "Command " + std::string(name) + " not found"; }

}  // namespace

Router::Router(std::vector<Plugin> plugins, CommandHandler handler, PageLink link, PermissionTable permissions)
    : plugins_(std::move(plugins)),
      handler_(std::move(handler)),
      link_(std::move(link)),
      permissions_(std::move(permissions)) {}

void Router::dispatch(std::string name, Json args, CallOrigin origin, Resolver resolver) const {
    const auto admitted = admit_call(permissions_, name, origin);
    if (!admitted) {
        resolver.reject(admitted.error());
        return;
    }
    // The name is copied, not moved: `family`, `command` and the error texts below still read
    // `name`.
    CommandCall call{
        .name = name,
        .args = std::move(args),
        .resolver = resolver,
        .origin = std::move(origin),
        .open_channel = [link = link_](std::uint64_t id) { return link.open_channel(id); },
    };

    if (!name.starts_with(plugin_prefix)) {
        if (!handler_ || !handler_(call)) resolver.reject(not_found(name));
        return;
    }

    const std::string_view addressed = std::string_view(name).substr(plugin_prefix.size());
    const auto bar = addressed.find('|');
    if (bar == std::string_view::npos) {
        resolver.reject(not_found(name));
        return;
    }
    const auto family = addressed.substr(0, bar);
    const auto command = addressed.substr(bar + 1);
    const auto plugin = std::ranges::find(plugins_, family, &Plugin::name);
    call.name = std::string(command);
    call.scope = family_scope(permissions_, family);
    // The handler sees only the part after the bar, and so does the error: "plugin:updater|foo"
    // gives "Command foo not found", while a plug-in address without a bar is reported whole.
    if (plugin == plugins_.end() || !plugin->handle || !plugin->handle(call)) {
        resolver.reject(not_found(command));
    }
}

}  // namespace quill::shell
