#pragma once
// Routes one call from the page, once the permission table admits it: "plugin:NAME|command"
// to that plug-in, a bare name to the application's command handler, anything else to the
// not-found error.

#include <string>
#include <vector>

#include "command_call.h"
#include "page_link.h"
#include "plugin.h"

namespace quill::shell {

class Router {
public:
    Router(std::vector<Plugin> plugins, CommandHandler handler, PageLink link, PermissionTable permissions);

    // Every outcome, refusal included, is answered through `resolver`.
    void dispatch(std::string name, Json args, CallOrigin origin, Resolver resolver) const;

    const std::vector<Plugin>& plugins() const { return plugins_; }

private:
    std::vector<Plugin> plugins_;
    CommandHandler handler_;
    PageLink link_;
    PermissionTable permissions_;
};

}  // namespace quill::shell
